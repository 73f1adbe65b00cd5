// Reads a skill's folder from a public GitHub repository, file by file,
// through the contents API and the raw-file host (no authorisation).
import type { SkillFileContent } from '../types'
import { getGitHubApiUrl, getGitHubDeadlineMs, getGitHubRawUrl, getGitHubStallMs } from './buildSettings'
import { InstallProblem } from './installFailure'
import type { ContentsEntry } from './listing'
import { parseListing } from './listingParser'
import { deadline, type Deadline } from './requestBound'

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
  /** Set when the walk stopped at one of its bounds; the files are then not the whole folder. */
  exceeded?: InstallProblem
}

// Bounds of one folder walk: a listing that names itself, or a folder far larger than any
// skill, stops the walk instead of running it on without end. Listings and files count
// against the same byte bound.
export const GITHUB_WALK_LIMITS = { depth: 10, files: 500, bytes: 20 * 1024 * 1024 }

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
function decodeText(bytes: Uint8Array): string | null {
  try {
    const text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes)
    return text.includes('\u0000') ? null : text
  } catch {
    return null
  }
}

interface Walk {
  owner: string
  repo: string
  base: string
  report: GitHubFetchReport
  seen: Set<string>
  bytes: number
  stallMs: number
  /** Fires when the fetch is cancelled or its deadline passes; its reason says which. */
  stop: AbortSignal
}

const tooMany = () =>
  new InstallProblem(`GitHub folder holds more than ${GITHUB_WALK_LIMITS.files} files and folders`, 'tooMany', { count: GITHUB_WALK_LIMITS.files })

const tooBig = () =>
  new InstallProblem(`GitHub folder is larger than ${GITHUB_WALK_LIMITS.bytes / (1024 * 1024)} MB`, 'tooLarge', {
    megabytes: GITHUB_WALK_LIMITS.bytes / (1024 * 1024),
  })

const seconds = (ms: number) => Math.max(1, Math.round(ms / 1000))

/**
 * One fetch's end: a signal that fires when the deadline passes, whatever each request is doing
 * then. The stall time bounds a reply that stops; only this bounds one that trickles on.
 */
function fetchBound(): Deadline {
  const ms = getGitHubDeadlineMs()
  return deadline(ms, () => new InstallProblem(`GitHub did not send the skill within ${seconds(ms)} s`, 'tooSlow', { count: seconds(ms) }))
}

// Every GitHub request of a walk: the whole body, or null when the request failed or was
// refused. A body past the walk's byte bound, a reply that sends nothing for the stall time
// (reset by every piece that arrives), or the walk's stop ends the walk.
async function fetchBounded(w: Walk, url: string): Promise<Uint8Array | null> {
  if (w.stop.aborted) throw w.stop.reason
  const controller = new AbortController()
  let why: unknown
  const end = (reason: unknown) => {
    if (controller.signal.aborted) return
    why = reason
    controller.abort()
  }
  // Settles every wait below, whatever the fetch itself does with the abort.
  const stop = new Promise<never>((_, reject) => controller.signal.addEventListener('abort', () => reject(why)))
  stop.catch(() => {})
  const stalled = () => new InstallProblem(`GitHub sent nothing for ${seconds(w.stallMs)} s`, 'stalled', { count: seconds(w.stallMs) })
  const onStop = () => end(w.stop.reason)
  w.stop.addEventListener('abort', onStop)
  let timer: ReturnType<typeof setTimeout> | undefined
  const arm = () => {
    clearTimeout(timer)
    timer = setTimeout(() => end(stalled()), w.stallMs)
  }
  let reader: ReadableStreamDefaultReader<Uint8Array> | undefined
  arm()
  try {
    const res = await Promise.race([fetch(url, { signal: controller.signal }), stop])
    if (!res.ok) return null
    reader = res.body?.getReader()
    const chunks: Uint8Array[] = []
    let size = 0
    for (;;) {
      if (!reader) break
      const { done, value } = await Promise.race([reader.read(), stop])
      if (done) break
      arm()
      w.bytes += value.byteLength
      if (w.bytes > GITHUB_WALK_LIMITS.bytes) throw tooBig()
      chunks.push(value)
      size += value.byteLength
    }
    const out = new Uint8Array(size)
    let at = 0
    for (const c of chunks) {
      out.set(c, at)
      at += c.byteLength
    }
    return out
  } catch (e) {
    // The web view may fail the request with its own abort error before the stop above settles.
    if (why !== undefined) throw why
    if (e instanceof InstallProblem) throw e
    return null
  } finally {
    clearTimeout(timer)
    w.stop.removeEventListener('abort', onStop)
    // Nothing more is read: a body still coming is dropped, its connection closed.
    if (!controller.signal.aborted) controller.abort()
    void reader?.cancel().catch(() => {})
  }
}

async function listing(w: Walk, path: string, ref: string): Promise<ContentsEntry[] | null> {
  const bytes = await fetchBounded(w, `${getGitHubApiUrl()}/repos/${w.owner}/${w.repo}/contents/${path}?ref=${ref}`)
  if (!bytes) return null
  const outcome = await parseListing(bytes, GITHUB_WALK_LIMITS.files, w.stop)
  if (outcome.kind === 'tooMany') throw tooMany()
  return outcome.kind === 'entries' ? outcome.entries : null
}

// Every path is walked once; one named again means the listing loops.
function note(w: Walk, path: string): void {
  if (w.seen.has(path)) throw new InstallProblem(`GitHub folder listing repeats itself at "${path || '/'}"`, 'loops')
  w.seen.add(path)
  if (w.seen.size > GITHUB_WALK_LIMITS.files) throw tooMany()
}

async function walk(w: Walk, path: string, ref: string, depth: number): Promise<void> {
  const { owner, repo, base, report } = w
  const top = depth === 0
  if (depth > GITHUB_WALK_LIMITS.depth) {
    throw new InstallProblem(`GitHub folder nests deeper than ${GITHUB_WALK_LIMITS.depth} levels`, 'tooDeep', { levels: GITHUB_WALK_LIMITS.depth })
  }
  note(w, path)
  let entries = await listing(w, path, ref)
  if (!entries && ref === 'main') {
    ref = 'master'
    entries = await listing(w, path, ref)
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
      note(w, entry.path)
      const bytes = await fetchBounded(w, `${getGitHubRawUrl()}/${owner}/${repo}/${ref}/${entry.path}`)
      if (!bytes) {
        report.failed.push(rel)
        continue
      }
      const content = decodeText(bytes)
      if (content === null) report.skippedBinary.push(rel)
      else report.files.push({ path: rel, content })
    } else if (entry.type === 'dir') {
      await walk(w, entry.path, ref, depth + 1)
    }
  }
}

async function walkReport(owner: string, repo: string, path: string, ref: string, basePath: string | undefined, stop: AbortSignal): Promise<GitHubFetchReport> {
  const report: GitHubFetchReport = { files: [], skippedBinary: [], failed: [] }
  try {
    await walk({ owner, repo, base: basePath ?? path, report, seen: new Set(), bytes: 0, stallMs: getGitHubStallMs(), stop }, path, ref, 0)
  } catch (e) {
    // A bound reached is reported; a cancel goes on to the caller.
    if (!(e instanceof InstallProblem)) throw e
    report.exceeded = e
  }
  return report
}

/** Lists a folder with every file and sub-folder, with what was left out. */
export async function listGitHubDirReport(
  owner: string,
  repo: string,
  path: string,
  ref = 'main',
  basePath?: string,
): Promise<GitHubFetchReport> {
  const bound = fetchBound()
  try {
    return await walkReport(owner, repo, path, ref, basePath, bound.signal)
  } finally {
    bound.done()
  }
}

export async function listGitHubDir(owner: string, repo: string, path: string, ref = 'main', basePath?: string): Promise<SkillFileContent[]> {
  return (await listGitHubDirReport(owner, repo, path, ref, basePath)).files
}

function foundAnything(r: GitHubFetchReport): boolean {
  return r.files.length > 0 || r.skippedBinary.length > 0 || r.failed.length > 0
}

/**
 * A skill's folder from its repository address, with what was left out. The fallback folder's
 * walk shares the first one's deadline.
 */
export async function fetchSkillFolderFromGitHub(repoUrl: string, skillPath?: string | null): Promise<GitHubFetchReport> {
  const empty: GitHubFetchReport = { files: [], skippedBinary: [], failed: [] }
  const ref = parseGitHubRepoUrl(repoUrl)
  if (!ref) return empty
  const start = (skillPath || ref.skillPath || '').replace(/^\/+/, '')
  const fallback = start && !start.includes('/') && start.startsWith('skills-') ? `skills/${start.slice('skills-'.length)}` : null
  console.log('[fetchSkillFilesFromGitHub] Fetching from:', ref.owner, ref.repo, start)
  const bound = fetchBound()
  try {
    const first = await walkReport(ref.owner, ref.repo, start, 'main', start, bound.signal)
    if (first.files.length > 0 || first.exceeded || !fallback) return first
    console.log('[fetchSkillFilesFromGitHub] Fallback path:', fallback)
    const second = await walkReport(ref.owner, ref.repo, fallback, 'main', fallback, bound.signal)
    return foundAnything(second) || !foundAnything(first) ? second : first
  } finally {
    bound.done()
  }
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
