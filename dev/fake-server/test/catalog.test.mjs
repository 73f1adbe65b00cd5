// The sample catalog, on its own and as the back end's catalog commands see it.
// VANTOREL_INVOKE names the vantorel-invoke binary (set by ctest).
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { promisify } from 'node:util'
import { startServer } from '../testing.mjs'

const run = promisify(execFile)
let origin
let close

before(async () => {
  ;({ origin, close } = await startServer())
})
after(() => close())

async function get(path) {
  const res = await fetch(origin + path)
  return { status: res.status, body: await res.json() }
}

// One command through the real dispatcher; the answer is the last line of its output.
async function invoke(name, args) {
  const bin = process.env.VANTOREL_INVOKE
  const env = { ...process.env, VANTOREL_API_URL: origin }
  try {
    const { stdout } = await run(bin, [name, JSON.stringify(args)], { env })
    return { ok: true, value: JSON.parse(stdout.trim().split('\n').at(-1)), stdout }
  } catch (e) {
    return { ok: false, error: e.stderr.trim(), stdout: e.stdout }
  }
}

test('catalog pages cover every skill once, filtered and sorted', async () => {
  const first = await get('/api/v1/desktop/catalog?page=1&limit=12')
  assert.equal(first.status, 200)
  const { total, totalPages } = first.body.pagination
  assert.ok(total >= 30)
  assert.equal(totalPages, Math.ceil(total / 12))
  const ids = []
  for (let page = 1; page <= totalPages; page++) ids.push(...(await get(`/api/v1/desktop/catalog?page=${page}&limit=12`)).body.skills.map((s) => s.id))
  assert.equal(new Set(ids).size, total)

  const devops = await get('/api/v1/desktop/catalog?page=1&limit=50&category=devops&sortBy=stars')
  assert.ok(devops.body.skills.length > 1)
  assert.ok(devops.body.skills.every((s) => s.category === 'devops'))
  const stars = devops.body.skills.map((s) => s.github_stars ?? 0)
  assert.deepEqual(stars, [...stars].sort((a, b) => b - a))
  const collections = await get('/api/v1/desktop/catalog?page=1&limit=50&type=collections')
  assert.ok(collections.body.skills.length > 0 && collections.body.skills.every((s) => s.is_aggregator))
})

test('several categories run past one page of twelve; an author has more skills than a detail carries', async () => {
  const pages = async (filter) => (await get(`/api/v1/desktop/catalog?page=1&limit=12&${filter}`)).body.pagination.totalPages
  assert.ok((await pages('category=development')) >= 3)
  for (const category of ['devops', 'testing', 'frontend']) assert.ok((await pages(`category=${category}`)) >= 2, category)
  const collections = await get('/api/v1/desktop/catalog?page=1&limit=12&type=collections')
  assert.ok(collections.body.skills.length >= 3)
  const mira = await get('/api/kol/mira-chen?include_skills=true&skills_limit=20')
  assert.ok(mira.body.pagination.total > 20 && mira.body.user.stats.totalStars > 0)
})

test('every skill with a repository has files whose raw text is served', async () => {
  const { body } = await get('/api/v1/desktop/catalog?page=1&limit=100')
  const withRepo = body.skills.filter((s) => s.repo_url)
  assert.ok(withRepo.length >= 5)
  for (const skill of withRepo) {
    const files = await get(`/api/v1/skills/${skill.id}/files`)
    assert.equal(files.status, 200)
    assert.ok(files.body.stats.total_files > 0, skill.slug)
    const first = files.body.tree.find((n) => n.type === 'file')
    const repo = files.body.repo_url.replace('https://github.com/', '')
    const file = files.body.skill_path ? `${files.body.skill_path}/${first.path}` : first.path
    const raw = `${origin}/github-raw/${repo}/${files.body.branch}/${file}`
    const res = await fetch(`${origin}/api/v1/skills/file-content?url=${encodeURIComponent(raw)}`)
    assert.equal(res.status, 200, raw)
    assert.ok((await res.text()).length > 0)
  }
  const escape = await fetch(`${origin}/github-raw/mira-chen/agent-skills/main/..%2F..%2F..%2Fskills.json`)
  assert.equal(escape.status, 404)
})

test('sample file lists hold folders, a binary file and a file whose download fails', async () => {
  const raw = (body, file) => `${origin}/github-raw/${body.repo_url.replace('https://github.com/', '')}/${body.branch}/${body.skill_path}/${file}`
  const proxied = (url) => fetch(`${origin}/api/v1/skills/file-content?url=${encodeURIComponent(url)}`)
  const dataKit = (await get('/api/v1/skills/sk-data-kit/files')).body
  assert.deepEqual(dataKit.tree.map((n) => n.path), ['rate-limited', 'scripts', 'SKILL.md'])
  assert.equal((await proxied(raw(dataKit, 'rate-limited/example.csv'))).status, 502)
  assert.equal((await proxied(raw(dataKit, 'scripts/clean.py'))).status, 200)
  const pdf = (await get('/api/v1/skills/sk-pdf-tools/files')).body
  const logo = pdf.tree.find((n) => n.path === 'assets').children[0]
  assert.equal(logo.path, 'assets/logo.png')
  const bytes = Buffer.from(await (await proxied(raw(pdf, logo.path))).arrayBuffer())
  assert.equal(bytes.length, logo.size)
  assert.ok(bytes.includes(0))
})

test('the GitHub stand-in lists the catalog repositories, master branches included', async () => {
  assert.equal((await get('/github-api/repos/tobias-wolf/devops-skills/contents/skills/k8s-debug?ref=main')).status, 404)
  const master = await get('/github-api/repos/tobias-wolf/devops-skills/contents/skills/k8s-debug?ref=master')
  assert.deepEqual(master.body.map((e) => [e.type, e.path]), [['file', 'skills/k8s-debug/SKILL.md'], ['dir', 'skills/k8s-debug/scripts']])
})

test('authors list and detail', async () => {
  const list = await get('/api/kol?limit=20&offset=0&sort=followers')
  assert.ok(list.body.kols.length >= 5)
  const followers = list.body.kols.map((k) => k.githubFollowers)
  assert.deepEqual(followers, [...followers].sort((a, b) => b - a))
  const detail = await get('/api/kol/mira-chen?include_skills=true&skills_limit=2')
  assert.equal(detail.body.skills.length, 2)
  assert.equal(detail.body.pagination.hasMore, true)
  assert.ok(detail.body.skills.every((s) => s.author === 'mira-chen'))
  assert.equal((await get('/api/kol/nobody?include_skills=true&skills_limit=20')).status, 404)
})

test('vantorel-invoke get_catalog answers the first page', { skip: !process.env.VANTOREL_INVOKE }, async () => {
  const answer = await invoke('get_catalog', { page: 1 })
  assert.ok(answer.ok, answer.error)
  const direct = await get('/api/v1/desktop/catalog?page=1&limit=20')
  assert.deepEqual(answer.value, direct.body)
  assert.equal(answer.value.skills.length, 20)
  assert.ok(answer.stdout.startsWith('{"pagination":'))
})

test('vantorel-invoke drives the other catalog commands', { skip: !process.env.VANTOREL_INVOKE }, async () => {
  const found = await invoke('search_skills', { query: 'pdf', limit: 5 })
  assert.ok(found.ok, found.error)
  assert.equal(found.value[0].slug, 'pdf-toolkit')
  assert.deepEqual(Object.keys(found.value[0]), ['id', 'name', 'slug', 'description', 'author', 'category', 'simple_score', 'simple_rating', 'github_stars', 'repo_url'])

  const detail = await invoke('get_skill_detail', { slug: 'pdf-toolkit' })
  assert.match(detail.value.skill.skill_md_raw, /^---\nname: pdf-toolkit/)

  const files = await invoke('get_skill_files', { skillId: detail.value.skill.id })
  const { repo_url, branch, skill_path } = files.value
  const raw = `${origin}/github-raw/${repo_url.replace('https://github.com/', '')}/${branch}/${skill_path}/reference/forms.md`
  const text = await invoke('get_remote_file_content', { rawUrl: raw })
  assert.ok(text.ok, text.error)
  assert.match(text.value, /^# Form fields/)

  const authors = await invoke('get_kol_list', {})
  assert.ok(authors.ok, authors.error)
  assert.match(authors.stdout, /^\[get_kol_list\] Fetching: http:\/\/127\.0\.0\.1:\d+\/api\/kol\?limit=20&offset=0&sort=followers\n/)
  assert.ok(authors.value.kols.length > 0)

  const missing = await invoke('get_kol_detail', { username: 'nobody' })
  assert.equal(missing.error, 'Failed to get KOL detail: HTTP 404 Not Found')
})

test('the huge-reply switch streams records of the size asked for, declared or not, and ends', async () => {
  const post = (body) => fetch(origin + '/__test/huge-replies', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) })
  try {
    for (const declare of [false, true]) {
      await post({ bytes: 200_000, declare })
      const res = await fetch(origin + '/api/v1/desktop/catalog?page=1&limit=12')
      const bytes = Buffer.from(await res.arrayBuffer())
      assert.ok(bytes.length >= 200_000, `${bytes.length} bytes`)
      assert.equal(res.headers.get('content-length'), declare ? String(bytes.length) : null)
      assert.equal(JSON.parse(bytes.toString('utf8')).skills[0].name, 'Bulk Skill 00001')
    }
  } finally {
    await post({ bytes: 0 })
  }
  assert.equal((await get('/api/v1/desktop/catalog?page=1&limit=12')).body.skills.length, 12)
})

test('vantorel-invoke fails on a catalog reply past its cap, without reading it whole', { skip: !process.env.VANTOREL_INVOKE }, async () => {
  const post = (body) => fetch(origin + '/__test/huge-replies', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) })
  try {
    for (const declare of [false, true]) {
      await post({ declare })
      const answer = await invoke('get_catalog', { page: 1 })
      assert.equal(answer.error, `Failed to get catalog: response body larger than 64 MB for url (${origin}/api/v1/desktop/catalog?page=1&limit=20)`)
    }
  } finally {
    await post({ bytes: 0 })
  }
})
