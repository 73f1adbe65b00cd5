// The sync API's replies, checked as they arrive (see core/records.ts for the rules). A pull's
// files are written over the local copy, and every file the list does not name is removed: one
// entry that cannot be read refuses the whole reply, since leaving it out would delete that file.
import { checkFile, count, identity, isRecord, list, text, unreadableReply } from '@core/records'
import type { FileChange, HistoryReply, PullReply, RemoteSyncStatus, SkillVersion, SyncFile, VersionDiff, VersionListReply } from './syncTypes'

function syncFile(value: unknown): SyncFile | null {
  const file = checkFile(value)
  if (!file || !isRecord(value)) return null
  return { ...file, content_hash: text(value.content_hash) ?? '', file_size: count(value.file_size) ?? 0 }
}

// Every entry, or a refusal.
function allOf<T>(value: unknown, check: (item: unknown) => T | null): T[] {
  if (!Array.isArray(value)) throw unreadableReply()
  return value.map((item) => {
    const checked = check(item)
    if (checked === null) throw unreadableReply()
    return checked
  })
}

/** A pull's files; no list at all reads as no files, which the page refuses as a reply without SKILL.md. */
export function checkPullReply(reply: unknown): PullReply {
  if (!isRecord(reply)) throw unreadableReply()
  return { files: Array.isArray(reply.files) ? allOf(reply.files, syncFile) : [], version: count(reply.version) ?? null }
}

export function checkRemoteStatus(reply: unknown): RemoteSyncStatus {
  const current = isRecord(reply) ? count(reply.current_version) : undefined
  if (!isRecord(reply) || current === undefined) throw unreadableReply()
  const files = allOf(reply.files, (f) => {
    const filepath = isRecord(f) ? text(f.filepath) : undefined
    const hash = isRecord(f) ? text(f.content_hash) : undefined
    return filepath && hash !== undefined ? { filepath, content_hash: hash } : null
  })
  return { files, current_version: current }
}

/** A version of the list; one without a version number is left out. */
export function checkSkillVersion(value: unknown): SkillVersion | null {
  if (!isRecord(value)) return null
  const version = count(value.version)
  if (version === undefined) return null
  return {
    id: identity(value.id) ?? String(version),
    version,
    change_summary: text(value.change_summary) ?? null,
    source: text(value.source),
    created_at: text(value.created_at) ?? '',
    file_count: count(value.file_count) ?? 0,
    total_size: count(value.total_size) ?? 0,
    git_commit_oid: text(value.git_commit_oid) ?? null,
  }
}

const versionsOf = (value: unknown): SkillVersion[] => list(value, checkSkillVersion)

export function checkVersionList(reply: unknown): VersionListReply {
  if (!isRecord(reply)) throw unreadableReply()
  return { versions: versionsOf(reply.versions) }
}

export function checkHistory(reply: unknown): HistoryReply {
  if (!isRecord(reply)) throw unreadableReply()
  const versions = versionsOf(reply.versions)
  return { versions, total_versions: count(reply.total_versions) ?? versions.length }
}

function checkChange(value: unknown): FileChange | null {
  if (!isRecord(value)) return null
  const filepath = text(value.filepath)
  const status = text(value.status)
  if (!filepath || status === undefined) return null
  const change: FileChange = { filepath, status }
  const oldContent = text(value.oldContent)
  const newContent = text(value.newContent)
  if (oldContent !== undefined) change.oldContent = oldContent
  if (newContent !== undefined) change.newContent = newContent
  return change
}

export function checkVersionDiff(reply: unknown): VersionDiff {
  if (!isRecord(reply)) throw unreadableReply()
  const changes = list(reply.changes, checkChange)
  const summary = isRecord(reply.summary) ? reply.summary : {}
  return { changes, summary: { added: count(summary.added) ?? 0, modified: count(summary.modified) ?? 0, deleted: count(summary.deleted) ?? 0 } }
}
