// Reads a skill's folder from a public GitHub repository, file by file,
// through the contents API and the raw-file host (no authorisation).
import type { SkillFileContent } from '../types'
import { getGitHubApiUrl, getGitHubRawUrl } from './buildSettings'

export type { SkillFileContent }

export interface GitHubRepoRef {
  owner: string
  repo: string
  skillPath?: string
}

/** What a folder fetch brought back, and what it could not use. */
export interface GitHubFetchReport {
  files: SkillFileContent[]
  /** Files that are not UTF-8 text; they are never turned into text. */
  skippedBinary: string[]
  /** Files that could not be downloaded and sub-folders that could not be listed. */
  failed: string[]
}

interface ContentsEntry {
  type: string
  name: string
  path: string
}

const REPO_IN_URL = /github\.com\/([^/]+)\/([^/#]+)/
const REPO_FOR_RAW = /github\.com\/([^/]+)\/([^/]+)/

function stripGit(repo: string): string {
  return repo.endsWith('.git') ? repo.slice(0, -4) : repo
}

export function parseGitHubRepoUrl(repoUrl: string): GitHubRepoRef | null {
  let text = repoUrl
  let skillPath: string | undefined
  const hash = text.indexOf('#')
  if (hash >= 0 && hash < text.length - 1) {
    skillPath = text.slice(hash + 1).replaceAll('~', '/')
    text = text.slice(0, hash)
  }
  const m = REPO_IN_URL.exec(text)
  if (!m) return null
  const ref: GitHubRepoRef = { owner: m[1], repo: stripGit(m[2]) }
  if (skillPath !== undefined) ref.skillPath = skillPath
  return ref
}

export function buildRawGitHubUrl(repoUrl: string, branch: string, filePath: string, skillPath?: string): string {
  const m = REPO_FOR_RAW.exec(repoUrl)
  if (!m) throw new Error('Invalid GitHub URL')
  const file = skillPath ? `${skillPath}/${filePath}` : filePath
  return `${getGitHubRawUrl()}/${m[1]}/${stripGit(m[2])}/${branch}/${file}`
}

function relativePath(entry: ContentsEntry, base: string): string {
  if (!base) return entry.path
  return entry.path.startsWith(`${base}/`) ? entry.path.slice(base.length + 1) : entry.name
}

// Text only: bytes that are not valid UTF-8, or hold a NUL, are binary. A byte-order
// mark stays, so the installed file has the repository's bytes.
function decodeText(bytes: ArrayBuffer): string | null {
  try {
    const text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes)
    return text.includes('\u0000') ? null : text
  } catch {
    return null
  }
}

async function listing(owner: string, repo: string, path: string, ref: string): Promise<ContentsEntry[] | null> {
  try {
    const res = await fetch(`${getGitHubApiUrl()}/repos/${owner}/${repo}/contents/${path}?ref=${ref}`)
    if (!res.ok) return null
    const body: unknown = await res.json()
    return Array.isArray(body) ? (body as ContentsEntry[]) : null
  } catch {
    return null
  }
}

async function walk(owner: string, repo: string, path: string, ref: string, base: string, report: GitHubFetchReport, top: boolean): Promise<void> {
  let entries = await listing(owner, repo, path, ref)
  if (!entries && ref === 'main') {
    ref = 'master'
    entries = await listing(owner, repo, path, ref)
  }
  if (!entries) {
    // The folder itself missing is an empty result; a sub-folder that
    // could not be listed leaves the skill incomplete.
    if (!top) report.failed.push(`${relativePath({ type: 'dir', name: path.split('/').pop() ?? path, path }, base)}/`)
    return
  }
  for (const entry of entries) {
    if (entry.type === 'file') {
      const rel = relativePath(entry, base)
      let bytes: ArrayBuffer | null = null
      try {
        const res = await fetch(`${getGitHubRawUrl()}/${owner}/${repo}/${ref}/${entry.path}`)
        if (res.ok) bytes = await res.arrayBuffer()
      } catch {
        bytes = null
      }
      if (!bytes) {
        report.failed.push(rel)
        continue
      }
      const content = decodeText(bytes)
      if (content === null) report.skippedBinary.push(rel)
      else report.files.push({ path: rel, content })
    } else if (entry.type === 'dir') {
      await walk(owner, repo, entry.path, ref, base, report, false)
    }
  }
}

/** Lists a folder with every file and sub-folder, with what was left out. */
export async function listGitHubDirReport(owner: string, repo: string, path: string, ref = 'main', basePath?: string): Promise<GitHubFetchReport> {
  const report: GitHubFetchReport = { files: [], skippedBinary: [], failed: [] }
  await walk(owner, repo, path, ref, basePath ?? path, report, true)
  return report
}

export async function listGitHubDir(owner: string, repo: string, path: string, ref = 'main', basePath?: string): Promise<SkillFileContent[]> {
  return (await listGitHubDirReport(owner, repo, path, ref, basePath)).files
}

function foundAnything(r: GitHubFetchReport): boolean {
  return r.files.length > 0 || r.skippedBinary.length > 0 || r.failed.length > 0
}

/** A skill's folder from its repository address, with what was left out. */
export async function fetchSkillFolderFromGitHub(repoUrl: string, skillPath?: string | null): Promise<GitHubFetchReport> {
  const empty: GitHubFetchReport = { files: [], skippedBinary: [], failed: [] }
  const ref = parseGitHubRepoUrl(repoUrl)
  if (!ref) return empty
  const start = (skillPath || ref.skillPath || '').replace(/^\/+/, '')
  const fallback = start && !start.includes('/') && start.startsWith('skills-') ? `skills/${start.slice('skills-'.length)}` : null
  console.log('[fetchSkillFilesFromGitHub] Fetching from:', ref.owner, ref.repo, start)
  const first = await listGitHubDirReport(ref.owner, ref.repo, start, 'main', start)
  if (first.files.length > 0 || !fallback) return first
  console.log('[fetchSkillFilesFromGitHub] Fallback path:', fallback)
  const second = await listGitHubDirReport(ref.owner, ref.repo, fallback, 'main', fallback)
  return foundAnything(second) || !foundAnything(first) ? second : first
}

export async function fetchSkillFilesFromGitHub(repoUrl: string, skillPath?: string | null): Promise<SkillFileContent[]> {
  return (await fetchSkillFolderFromGitHub(repoUrl, skillPath)).files
}

export function skillFolderName(name: string, slug: string, fallback = 'skill'): string {
  const folded = (name ?? '')
    .toLowerCase()
    .replace(/[^a-z0-9\s-]/g, '')
    .replace(/\s+/g, '-')
    .replace(/-+/g, '-')
  if (folded) return folded
  const s = slug ?? ''
  const tail = s.includes('-') ? s.slice(s.lastIndexOf('-') + 1) : s
  return tail || fallback
}
