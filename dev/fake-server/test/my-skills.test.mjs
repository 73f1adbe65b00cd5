// The user-skill sync routes of the sample server: pushes last for its run.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import crypto from 'node:crypto'
import { startServer } from '../testing.mjs'

let origin
let token
let close

before(async () => {
  ;({ origin, token, close } = await startServer({ signIn: true }))
})
after(() => close())

async function call(path, init = {}) {
  const res = await fetch(origin + path, { ...init, headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json', ...init.headers } })
  const type = res.headers.get('content-type') ?? ''
  return { status: res.status, body: type.includes('json') ? await res.json() : Buffer.from(await res.arrayBuffer()) }
}

const ID = encodeURIComponent('us-ada/release-notes')
const sha = (t) => crypto.createHash('sha256').update(t).digest('hex')

test('a push becomes the next version: status, pull, history and diff follow it', async () => {
  const status = await call(`/api/user/skills/${ID}/status`)
  assert.equal(status.status, 200)
  assert.equal(status.body.current_version, 2)
  const pulled = await call(`/api/user/skills/${ID}/pull`)
  const md = pulled.body.files.find((f) => f.filepath === 'SKILL.md')
  assert.equal(md.content_hash, sha(md.content))
  assert.equal(status.body.files.find((f) => f.filepath === 'SKILL.md').content_hash, md.content_hash)

  const files = [
    { ...md, content: md.content + 'Link each change.\n' },
    { filepath: 'docs\\guide.md', content: 'guide\n', content_hash: sha('guide\n'), file_size: 6 },
  ]
  const pushed = await call('/api/user/skills/push', { method: 'POST', body: JSON.stringify({ skill_id: 'us-ada/release-notes', files, change_summary: 'Desktop sync', source: 'desktop' }) })
  assert.deepEqual([pushed.status, pushed.body.version], [200, 3])

  const history = await call(`/api/user/skills/${ID}/history?limit=2`)
  assert.equal(history.body.total_versions, 3)
  assert.deepEqual(history.body.versions.map((v) => [v.version, v.source]), [[3, 'desktop'], [2, 'cli']])
  const old = await call(`/api/user/skills/${ID}/pull?version=1`)
  assert.deepEqual([old.body.version, old.body.files.length], [1, 1])

  const diff = await call(`/api/user/skills/${ID}/diff?from=2&to=3&include_content=true`)
  assert.deepEqual(diff.body.summary, { added: 1, modified: 1, deleted: 1 })
  assert.deepEqual(diff.body.changes.map((c) => [c.filepath, c.status]), [['SKILL.md', 'modified'], ['docs/guide.md', 'added'], ['templates/notes.md', 'deleted']])
  assert.match(diff.body.changes[0].newContent, /Link each change/)
})

test('a pull reply set up by a test stands in for every version until it is cleared', async () => {
  const hook = (files) => fetch(`${origin}/__test/pull-reply`, { method: 'POST', body: JSON.stringify({ skill_id: 'us-ada/release-notes', files }) })
  await hook([])
  assert.deepEqual((await call(`/api/user/skills/${ID}/pull`)).body.files, [])
  assert.deepEqual((await call(`/api/user/skills/${ID}/pull?version=1`)).body.files, [])
  await hook(null)
  assert.ok((await call(`/api/user/skills/${ID}/pull`)).body.files.some((f) => f.filepath === 'SKILL.md'))
})

test('the export is a ZIP of the newest files; refusals carry an error text', async () => {
  const zip = await call(`/api/user/skills/${ID}/export-git`)
  assert.equal(zip.status, 200)
  assert.equal(zip.body.readUInt32LE(0), 0x04034b50)
  assert.match(zip.body.toString('latin1'), /release-notes\/SKILL\.md/)
  assert.deepEqual(await call('/api/user/skills/us-ada/status'), { status: 404, body: { error: 'Skill not found' } })
  assert.equal((await call(`/api/user/skills/${ID}/pull?version=9`)).body.error, 'Version 9 not found')
  const unsafe = await call('/api/user/skills/push', { method: 'POST', body: JSON.stringify({ skill_id: 'us-ada/release-notes', files: [{ filepath: '../x', content: '' }] }) })
  assert.equal(unsafe.status, 400)
})
