// The long-list switch: every list route answers the number of records asked for, and a count of 0 ends it.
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

const post = (path, body) => fetch(origin + path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) }).then((r) => r.json())
const get = (path) => fetch(origin + path, { headers: { Authorization: `Bearer ${token}` } }).then((r) => r.json())

const lengths = async () => ({
  catalog: (await get('/api/v1/desktop/catalog?page=1&limit=12&category=testing')).skills.length,
  search: (await post('/api/v1/desktop/search', { query: 'pdf', limit: 12 })).skills.length,
  listing: (await get('/api/user/skills/public?page=1&page_size=12')).skills.length,
  own: (await get('/api/user/skills')).skills.length,
})

test('N records on every list, one page each; a count of 0 gives the samples back', async () => {
  const samples = await lengths()
  await post('/__test/many-records', { count: 2000 })
  const many = await lengths()
  assert.deepEqual(many, { catalog: 2000, search: 2000, listing: 2000, own: samples.own + 2000 })
  const catalog = await get('/api/v1/desktop/catalog?page=1&limit=12')
  assert.deepEqual(catalog.pagination, { page: 1, limit: 2000, total: 2000, totalPages: 1 })
  assert.equal(catalog.skills[1999].name, 'Bulk Skill 02000')
  assert.match(catalog.skills[0].skill_md_raw, /^---\nname: bulk-skill-00001\n/)
  // An own skill far down has its version, for its history and pull.
  const pulled = await get('/api/user/skills/us-bulk-01999/pull')
  assert.equal(pulled.files[0].filepath, 'SKILL.md')
  await post('/__test/many-records', { count: 10 })
  assert.equal((await get('/api/user/skills')).skills.length, samples.own + 10)
  await post('/__test/many-records', { count: 0 })
  assert.deepEqual(await lengths(), samples)
})

test('a generated skill has its detail and a generated entry its files, while they are listed', async () => {
  await post('/__test/many-records', { count: 2000 })
  const detail = await get('/api/v1/desktop/skills/bulk-skill-01999')
  assert.equal(detail.skill.name, 'Bulk Skill 01999')
  assert.match(detail.skill.skill_md_raw, /^---\nname: bulk-skill-01999\n/)
  const [entry] = (await get('/api/user/skills/public?page=1&page_size=12')).skills.slice(1999)
  for (const query of ['', '?version=1']) {
    const files = await get(`/api/user/skills/${entry.id}/files${query}`)
    assert.deepEqual(files.map((f) => f.filepath), ['SKILL.md'])
    assert.match(files[0].content, /^---\nname: bulk-entry-02000\n[^]*# Bulk Entry 02000\n/)
  }
  assert.deepEqual(await get(`/api/user/skills/${entry.id}/files?version=2`), { error: 'Version not found' })
  await post('/__test/many-records', { count: 10 })
  assert.deepEqual(await get('/api/v1/desktop/skills/bulk-skill-01999'), { error: 'Skill not found' })
  assert.deepEqual(await get(`/api/user/skills/${entry.id}/files`), { error: 'Skill not found' })
  await post('/__test/many-records', { count: 0 })
})

