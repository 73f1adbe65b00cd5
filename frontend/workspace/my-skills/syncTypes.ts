// The records of the user-skill sync API, as the client sends them and the checks give them back.

export interface SyncFile {
  filepath: string
  content: string
  content_hash: string
  file_size: number
}

export interface SyncMeta {
  skill_id: string
  skill_slug: string
  version: number
  synced_at: string
  platform_url: string
}

export interface RemoteSyncStatus {
  files: { filepath: string; content_hash: string }[]
  current_version: number
}

export interface PullReply {
  files: SyncFile[]
  version?: number | null
}

export interface PushRequest {
  skill_id: string
  files: SyncFile[]
  change_summary: string
  source: string
}

export interface SkillVersion {
  id: string | number
  version: number
  change_summary?: string | null
  source?: string
  created_at: string
  file_count: number
  total_size: number
  git_commit_oid?: string | null
}

export interface VersionListReply {
  versions: SkillVersion[]
}

export interface HistoryReply {
  versions: SkillVersion[]
  total_versions: number
}

export interface HistoryOptions {
  limit: number
  offset?: number
  include_diff?: boolean
}

export interface FileChange {
  filepath: string
  status: string
  oldContent?: string
  newContent?: string
}

export interface VersionDiff {
  changes: FileChange[]
  summary: { added: number; modified: number; deleted: number }
}

export interface SyncCompareResult {
  has_changes: boolean
  added: string[]
  modified: string[]
  deleted: string[]
}
