// The sample server's AI streams as clients meet them (a finished stream, one without "done",
// one whose connection drops after "done") and the test view of uploaded skills.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startServer } from '../testing.mjs'

let origin
let token
let close

before(async () => {
  ;({ origin, token, close } = await startServer({ signIn: true }))
})
after(() => close())

// Reads the whole reply: its event types, and whether the connection broke.
async function events(path, body) {
  const res = await fetch(origin + path, { method: 'POST', headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' }, body: JSON.stringify(body) })
  assert.equal(res.status, 200)
  let text = ''
  let broke = false
  const decoder = new TextDecoder()
  try {
    for await (const chunk of res.body) text += decoder.decode(chunk, { stream: true })
  } catch {
    broke = true
  }
  const types = text.split('\n').filter((l) => l.startsWith('data: ')).map((l) => JSON.parse(l.slice(6)).type)
  return { types: [...new Set(types)], broke }
}

for (const [name, path, body, types, broke] of [
  ['generation', '/api/v1/desktop/generate-skill', { description: 'Write commit messages well' }, ['start', 'content', 'done'], false],
  ['generation without done', '/api/v1/desktop/generate-skill', { description: 'Write commit messages [no-done]' }, ['start', 'content'], false],
  ['generation that breaks after done', '/api/v1/desktop/generate-skill', { description: 'Write commit messages [break-after-done]' }, ['start', 'content', 'done'], true],
  ['rewrite', '/api/v1/desktop/enhance-text', { text: '# A', type: 'rewrite', context: 'shorter' }, ['content', 'done'], false],
  ['rewrite without done', '/api/v1/desktop/enhance-text', { text: '# A', type: 'rewrite', context: 'shorter [no-done]' }, ['content'], false],
  ['rewrite that breaks after done', '/api/v1/desktop/enhance-text', { text: '# A', type: 'rewrite', context: '[break-after-done]' }, ['content', 'done'], true],
]) {
  test(`stream: ${name}`, async () => {
    assert.deepEqual(await events(path, body), { types, broke })
  })
}

test('"[numeric-id]" gives the generation id as a number', async () => {
  const res = await fetch(origin + '/api/v1/desktop/generate-skill', {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ description: 'Write commit messages [numeric-id]' }),
  })
  const start = (await res.text()).split('\n').filter((l) => l.startsWith('data: ')).map((l) => JSON.parse(l.slice(6))).find((e) => e.type === 'start')
  assert.equal(typeof start.generation_id, 'number')
})

test('the test view shows an uploaded skill with the bytes of its signed upload', async () => {
  const call = async (method, path, body) =>
    (await fetch(origin + path, { method, headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' }, body: JSON.stringify(body) })).json()
  const skill = await call('POST', '/api/user/skills', { name: 'Viewed', visibility: 'private' })
  const { uploadUrl, storagePath } = await call('POST', `/api/user/skills/${skill.id}/upload-url`, { filepath: 'a.bin', contentType: 'application/octet-stream', size: 3, kind: 'other' })
  const put = await fetch(uploadUrl, { method: 'PUT', headers: { 'Content-Type': 'application/octet-stream' }, body: new Uint8Array([0, 255, 7]) })
  assert.equal(put.status, 200)
  const view = await (await fetch(`${origin}/__test/user-skills`)).json()
  assert.equal(view.skills.find((s) => s.id === skill.id).name, 'Viewed')
  assert.deepEqual([...Buffer.from(view.uploads[storagePath].base64, 'base64')], [0, 255, 7])
})
