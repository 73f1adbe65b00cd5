// Finding a server skill's local copy in the tools' skill folders and working out its state.
import { invoke } from '@core/bridge'
import type { ToolInfo } from '@core/types'
import type { SyncStatus } from './badges'
import { compareSyncFiles, getRemoteSyncStatus, type SyncCompareResult, type SyncFile, type SyncMeta } from './syncClient'

export interface SkillRef {
  id: string
  slug: string
}

export interface LocalSyncState {
  syncStatus: SyncStatus
  localPath?: string
  syncMeta?: SyncMeta
  compareResult?: SyncCompareResult
  /** Files of the copy that the sync cannot carry as text; they stay local. */
  unsyncedFiles?: string[]
  /** Why the status is unknown. */
  error?: string
}

/** A slug names one folder, or none: no separators, no "." or "..". */
export const slugNamesFolder = (slug: string) => !!slug && slug !== '.' && slug !== '..' && !/[/\\]/.test(slug)

export const folderFor = (tool: ToolInfo, slug: string) => `${tool.skills_path}/${slug}`

export function collectFiles(path: string): Promise<SyncFile[]> {
  return invoke<SyncFile[]>('collect_skill_files_for_sync', { path })
}

// The files the collection left out (not UTF-8). An older host without the command reports none.
export async function listUnsyncedFiles(path: string): Promise<string[]> {
  try {
    return (await invoke<string[]>('list_unsynced_files', { path })) ?? []
  } catch {
    return []
  }
}

/** Whether `path` holds this skill's sync metadata; a read that fails counts as no. */
export async function holdsSkill(path: string, skillId: string): Promise<{ meta: SyncMeta } | null> {
  try {
    if (!(await invoke<boolean>('check_path_exists', { path }))) return null
    const meta = await invoke<SyncMeta | null>('read_sync_meta', { path })
    return meta && meta.skill_id === skillId ? { meta } : null
  } catch {
    return null
  }
}

export async function findLocalCopy(skill: SkillRef, tools: ToolInfo[]): Promise<{ path: string; meta: SyncMeta } | null> {
  if (!slugNamesFolder(skill.slug)) return null
  for (const tool of tools) {
    if (!tool.skills_path) continue
    const path = folderFor(tool, skill.slug)
    const found = await holdsSkill(path, skill.id)
    if (found) return { path, meta: found.meta }
  }
  return null
}

export function statusOf(compare: SyncCompareResult, metaVersion: number, currentVersion: number): SyncStatus {
  const behind = metaVersion < currentVersion
  if (compare.has_changes) return behind ? 'conflict' : 'local_changes'
  return behind ? 'remote_changes' : 'in_sync'
}

export async function checkLocalSyncState(skill: SkillRef, tools: ToolInfo[]): Promise<LocalSyncState> {
  const copy = await findLocalCopy(skill, tools)
  if (!copy) return { syncStatus: 'not_synced' }
  const { path, meta } = copy
  try {
    const [files, remote, unsyncedFiles] = await Promise.all([collectFiles(path), getRemoteSyncStatus(skill.id), listUnsyncedFiles(path)])
    const compareResult = compareSyncFiles(files, remote)
    return { syncStatus: statusOf(compareResult, meta.version, remote.current_version), localPath: path, syncMeta: meta, compareResult, unsyncedFiles }
  } catch (e) {
    // Not knowing is shown as such: a copy must never look in step when it may not be.
    return { syncStatus: 'unknown', localPath: path, syncMeta: meta, error: e instanceof Error ? e.message : String(e) }
  }
}

/** ISO 8601 in UTC with milliseconds. */
export const syncedAtNow = () => new Date().toISOString()
