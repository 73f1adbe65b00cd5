// Client of the server's user-skill sync API. Every request goes through
// authFetch (token refresh, one repeat after a 401); nothing is cached.
import { authFetch } from '@core/api/authClient'
import { getApiBaseUrl } from '@core/api/buildSettings'
import { SMALL_CALL, TRANSFER, UPLOAD, type RequestBound } from '@core/api/requestBound'
import { failedAction } from '@core/api/requestFailure'
import { outsideText } from '@core/lib/outsideText'
import { isRecord, text } from '@core/records'
import { checkHistory, checkPullReply, checkRemoteStatus, checkVersionDiff, checkVersionList } from './syncRecords'
import type { HistoryOptions, HistoryReply, PullReply, PushRequest, RemoteSyncStatus, SyncCompareResult, SyncFile, VersionDiff, VersionListReply } from './syncTypes'

export type {
  FileChange,
  HistoryOptions,
  HistoryReply,
  PullReply,
  PushRequest,
  RemoteSyncStatus,
  SkillVersion,
  SyncCompareResult,
  SyncFile,
  SyncMeta,
  VersionDiff,
  VersionListReply,
} from './syncTypes'

// Ids come from the server; encoded so that "/", "?" or "#" in one stay inside its path segment.
const skillPath = (id: string, tail: string) => `${getApiBaseUrl()}/api/user/skills/${encodeURIComponent(id)}/${tail}`

// The server's `error` text, made fit for one line of a toast or a dialog; else the fixed text.
async function failure(res: Response, fixed: string): Promise<Error> {
  let body: unknown
  try {
    body = await res.json()
  } catch {
    body = undefined
  }
  const error = isRecord(body) ? text(body.error) : undefined
  return new Error((error && outsideText(error)) || fixed.replace('{status}', String(res.status)))
}

async function send(url: string, fixed: string, init: RequestInit = {}, bound?: RequestBound): Promise<Response> {
  const res = await authFetch(url, init, bound)
  if (res.status < 200 || res.status > 299) throw await failure(res, fixed)
  return res
}

// A request that got no reply, or none in time, fails with the call's own words and the reason.
async function named<T>(fixed: string, run: () => Promise<T>): Promise<T> {
  try {
    return await run()
  } catch (e) {
    throw failedAction(fixed.replace(' ({status})', ''), e)
  }
}

// The reply, through its check: a body that is not JSON fails with the JSON reader's own error.
function getJson<T>(url: string, fixed: string, check: (reply: unknown) => T, bound?: RequestBound): Promise<T> {
  return named(fixed, async () => check(await (await send(url, fixed, {}, bound)).json()))
}

/** "\" from a local walk reads as "/": the wire form of a relative path. */
export const wirePath = (filepath: string) => filepath.replace(/\\/g, '/')

export function pullSkill(id: string, version?: number): Promise<PullReply> {
  const query = version !== undefined ? `?${new URLSearchParams({ version: String(version) })}` : ''
  return getJson(skillPath(id, 'pull') + query, 'Failed to pull skill ({status})', checkPullReply, TRANSFER)
}

export async function pushSkill(body: PushRequest): Promise<unknown> {
  const request: PushRequest = {
    skill_id: body.skill_id,
    files: body.files.map((f) => ({ ...f, filepath: wirePath(f.filepath) })),
    change_summary: body.change_summary,
    source: body.source,
  }
  const fixed = 'Failed to push skill ({status})'
  return named(fixed, async () => {
    const res = await send(`${getApiBaseUrl()}/api/user/skills/push`, fixed, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(request),
    }, UPLOAD)
    return res.json()
  })
}

export function getRemoteSyncStatus(id: string): Promise<RemoteSyncStatus> {
  return getJson(skillPath(id, 'status'), 'Failed to get remote status ({status})', checkRemoteStatus)
}

export function getSkillVersions(id: string): Promise<VersionListReply> {
  return getJson(skillPath(id, 'versions'), 'Failed to get versions ({status})', checkVersionList)
}

export function getSkillHistory(id: string, options: HistoryOptions): Promise<HistoryReply> {
  const query = new URLSearchParams({ limit: String(options.limit) })
  if (options.offset) query.append('offset', String(options.offset))
  if (options.include_diff === true) query.append('include_diff', 'true')
  return getJson(`${skillPath(id, 'history')}?${query}`, 'Failed to get history ({status})', checkHistory)
}

export function getSkillDiff(id: string, from: number, to: number, includeContent = false): Promise<VersionDiff> {
  const query = new URLSearchParams({ from: String(from), to: String(to) })
  if (includeContent) query.append('include_content', 'true')
  // Both contents of every changed file come with it: as large as the skill, so bounded as a transfer.
  return getJson(`${skillPath(id, 'diff')}?${query}`, 'Failed to get diff ({status})', checkVersionDiff, includeContent ? TRANSFER : SMALL_CALL)
}

export function exportSkillArchive(id: string): Promise<Blob> {
  const fixed = 'Failed to export skill ({status})'
  return named(fixed, async () => (await send(skillPath(id, 'export-git'), fixed, {}, TRANSFER)).blob())
}

/** Which paths differ between a local copy and the server's current list: paths and hashes only. */
export function compareSyncFiles(local: SyncFile[], remote: RemoteSyncStatus): SyncCompareResult {
  const localMap = new Map<string, string>()
  for (const f of local) localMap.set(wirePath(f.filepath), f.content_hash)
  const remoteMap = new Map<string, string>()
  for (const f of remote.files) remoteMap.set(wirePath(f.filepath), f.content_hash)
  const added: string[] = []
  const modified: string[] = []
  const deleted: string[] = []
  for (const [path, hash] of localMap) {
    const theirs = remoteMap.get(path)
    if (!theirs) added.push(path)
    else if (theirs !== hash) modified.push(path)
  }
  for (const path of remoteMap.keys()) if (!localMap.has(path)) deleted.push(path)
  return { has_changes: added.length + modified.length + deleted.length > 0, added, modified, deleted }
}
