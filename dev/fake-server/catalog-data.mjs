// Sample catalog: skills, authors, and where each skill's files sit among the sample
// repositories that the GitHub stand-in serves (data/github/<owner>/<repo>/<branch>/).
import fs from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'

const here = path.dirname(fileURLToPath(import.meta.url))
const dataDir = path.join(here, 'data')
export const reposDir = path.join(dataDir, 'github')

const read = (name) => JSON.parse(fs.readFileSync(path.join(dataDir, name), 'utf8'))

// The catalog also lists the skills that favorites and collections point at.
// discover-skills.json fills several categories past one page of twelve.
const catalogOwn = [...read('skills.json'), ...read('discover-skills.json')]
export const skills = [
  ...catalogOwn,
  ...read('sample-skills.json')
    .filter((s) => !catalogOwn.some((c) => c.id === s.id || c.slug === s.slug))
    .map((s, i) => ({ downloads: 100 + i, created_at: '2025-12-01T10:00:00Z', is_aggregator: false, ...s })),
]
export const kols = read('kols.json')

// Skills that a search and the detail find but no catalog page lists (so no listing count
// changes): one whose SKILL.md nests 20,000 quotes, which every preview must survive, and
// three whose GitHub folders the install must give up on (see routes/github.mjs).
const unfetchable = (slug, name, folder, description, description_zh) => ({
  id: `sk-${slug}`,
  name,
  slug,
  description,
  description_zh,
  author: 'vantorel-samples',
  category: 'testing',
  tags: [slug.split('-')[0]],
  downloads: 1,
  created_at: '2025-12-01T10:00:00Z',
  is_aggregator: false,
  // The folder rides in the address: a search result carries no skill_path.
  repo_url: `https://github.com/vantorel-samples/skills#skills~${folder}`,
  skill_md_raw: '',
})
export const unlistedSkills = [
  unfetchable('bottomless-listing', 'Bottomless Listing', 'endless-listing', 'A folder whose GitHub listing never ends', '其 GitHub 文件夹列表永不结束'),
  unfetchable('stalled-download', 'Stalled Download', 'stalled-download', 'A folder whose file download stops halfway', '其文件下载中途停止'),
  unfetchable('dripping-download', 'Dripping Download', 'dripping-download', 'A folder whose file download sends one byte every two seconds', '其文件下载每两秒只传来一个字节'),
  unfetchable('wide-listing', 'Wide Listing', 'wide-listing', 'A folder whose GitHub listing names a million entries', '其 GitHub 文件夹列表列出一百万个条目'),
  {
    id: 'sk-quote-abyss',
    name: 'Quote Abyss',
    slug: 'quote-abyss',
    description: 'A SKILL.md of twenty thousand nested quotes',
    description_zh: '由两万层嵌套引用组成的 SKILL.md',
    author: 'vantorel-samples',
    category: 'writing',
    tags: ['abyss'],
    downloads: 1,
    created_at: '2025-12-01T10:00:00Z',
    is_aggregator: false,
    repo_url: '',
    skill_md_raw: `${'>'.repeat(20000)} bottom of the abyss\n`,
  },
]
export const findableSkills = [...skills, ...unlistedSkills]

// Owner, repository and the folder named by a "#a~b" fragment, from a GitHub address.
export function parseRepoUrl(repoUrl) {
  if (!repoUrl) return null
  let folder = ''
  let text = repoUrl
  const hash = text.indexOf('#')
  if (hash >= 0 && hash < text.length - 1) {
    folder = text.slice(hash + 1).replaceAll('~', '/')
    text = text.slice(0, hash)
  }
  const m = text.match(/github\.com\/([^/]+)\/([^/#]+)/)
  if (!m) return null
  return { owner: m[1], repo: m[2].replace(/\.git$/, ''), folder }
}

// A path inside the repository store, or null when the parts would leave it.
export function repoPath(owner, repo, ref, rel = '') {
  const full = path.resolve(reposDir, owner, repo, ref, rel)
  const base = path.resolve(reposDir, owner, repo, ref)
  if (full !== base && !full.startsWith(base + path.sep)) return null
  if (!base.startsWith(reposDir + path.sep)) return null
  return full
}

// The one branch a sample repository has ("main" or "master").
export function repoBranch(owner, repo) {
  const dir = path.resolve(reposDir, owner, repo)
  if (!dir.startsWith(reposDir + path.sep)) return null
  try {
    return fs.readdirSync(dir).find((b) => b === 'main' || b === 'master') ?? null
  } catch {
    return null
  }
}

export function isDir(p) {
  try {
    return fs.statSync(p).isDirectory()
  } catch {
    return false
  }
}

export function isFile(p) {
  try {
    return fs.statSync(p).isFile()
  } catch {
    return false
  }
}

function sortedEntries(dir) {
  return fs
    .readdirSync(dir, { withFileTypes: true })
    .sort((a, b) => (a.isDirectory() === b.isDirectory() ? a.name.localeCompare(b.name) : a.isDirectory() ? -1 : 1))
}

// The file tree of a folder, paths relative to it.
export function fileTree(dir, rel = '') {
  return sortedEntries(dir).map((e) => {
    const p = rel ? `${rel}/${e.name}` : e.name
    if (e.isDirectory()) return { type: 'folder', name: e.name, path: p, children: fileTree(path.join(dir, e.name), p) }
    return { type: 'file', name: e.name, path: p, size: fs.statSync(path.join(dir, e.name)).size }
  })
}

export function countFiles(tree) {
  return tree.reduce((n, node) => n + (node.type === 'file' ? 1 : countFiles(node.children)), 0)
}

// Where a skill's files live: its repository, branch and folder (with the
// skills-foo -> skills/foo fallback the catalog's older entries rely on).
export function skillLocation(skill) {
  const ref = parseRepoUrl(skill.repo_url)
  if (!ref) return null
  const branch = repoBranch(ref.owner, ref.repo)
  if (!branch) return null
  let folder = (skill.skill_path || ref.folder || '').replace(/^\/+/, '')
  if (folder && !isDir(repoPath(ref.owner, ref.repo, branch, folder)) && /^skills-[^/]+$/.test(folder))
    folder = `skills/${folder.slice('skills-'.length)}`
  const dir = repoPath(ref.owner, ref.repo, branch, folder)
  if (!dir || !isDir(dir)) return null
  return { owner: ref.owner, repo: ref.repo, branch, folder, dir }
}
