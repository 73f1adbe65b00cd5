// The detail dialog's three ways of installing a skill: the whole skill from its
// repository, only the ticked files of the catalog's file list, or its SKILL.md text.
import { hostBridge } from '../../core/bridge'
import { getRemoteFileContent, getSkillFiles, installSkill, installSkillFiles, installSkillFilesToProject } from '../../core/commands'
import { buildRawGitHubUrl, skillFolderName } from '../../core/api/github'
import { smartInstallSkill, smartInstallSkillToProject, type SmartInstallResult } from '../../core/api/smartInstall'
import { InstallProblem, installFailureReason } from '../../core/api/installFailure'
import type { InstallTarget, ToastType } from '../../core/store'
import type { TFunction } from 'i18next'
import type { CatalogSkill, SkillFileContent, SkillFilesReply } from '../../core/types'

export interface InstallRequest {
  skill: CatalogSkill
  fileReply: SkillFilesReply | null
  ticked: readonly string[]
  toolIds: readonly string[]
  target: InstallTarget
  projectPath: string | null
}

/** What the user is told: a key of the skillDetail texts, its values and the toast type. */
export interface InstallNotice {
  key: string
  values?: Record<string, string | number>
  type: ToastType
  /** Why the install failed, shown after the key's text. */
  reason?: string
}

/**
 * The notice in words. `count` picks the text's own plural form; the tool and left-out file
 * counts that some texts also hold are written as phrases with plural forms of their own.
 */
export function noticeText(t: TFunction, { key, values }: InstallNotice): string {
  if (!values) return t(key)
  const words: Record<string, string | number> = { ...values }
  if (typeof values.toolCount === 'number') words.toolCount = t('skillDetail.toolCount', { count: values.toolCount })
  if (typeof values.left === 'number') words.left = t('skillDetail.fileCount', { count: values.left })
  return t(key, words)
}

export interface InstallOutcome {
  notice: InstallNotice
  /** True when something was installed, so the dialog may close. */
  installed: boolean
}

// A relative path from the server's file list, checked as the back end checks the paths it
// writes: no leading separator, no drive, no "..", no empty component, no NUL.
export function isSafeRelativePath(path: string): boolean {
  if (!path || path.includes('\0')) return false
  if (path.startsWith('/') || path.startsWith('\\')) return false
  if (/^[A-Za-z]:/.test(path)) return false
  return path.split(/[/\\]/).every((part) => part !== '' && part !== '..')
}

// Bytes that are not text come back from the file proxy with NULs or replacement
// characters; written out as text they would be a corrupted copy.
export function looksBinary(text: string): boolean {
  return text.includes('\0') || text.includes('\uFFFD')
}

const warn = (key: string, values?: InstallNotice['values']): InstallOutcome => ({ notice: { key, values, type: 'warning' }, installed: false })
function failed(error: unknown): InstallOutcome {
  const reason = installFailureReason(error)
  return { notice: { key: 'skillDetail.installFailed', type: 'error', ...(reason ? { reason } : {}) }, installed: false }
}

async function repositoryInstall(req: InstallRequest): Promise<InstallOutcome> {
  const { skill, toolIds, target, projectPath } = req
  let source: CatalogSkill = skill
  if (skill.id) {
    try {
      const reply = await getSkillFiles(skill.id)
      source = { ...skill }
      if (reply?.repo_url) source.repo_url = reply.repo_url
      if (reply && 'skill_path' in reply) source.skill_path = reply.skill_path
    } catch {
      // The catalog's own record is good enough to install from.
    }
  }
  let result: SmartInstallResult
  if (target === 'project') result = await smartInstallSkillToProject(source, projectPath ?? '', [...toolIds])
  else result = await smartInstallSkill(source, [...toolIds])
  const skipped = result?.skippedBinaryFiles ?? []
  const name = skill.name
  if (skipped.length > 0) {
    const files = skipped.join(', ')
    return target === 'project'
      ? { notice: { key: 'skillDetail.installedToProjectSkippedBinary', values: { name, files }, type: 'warning' }, installed: true }
      : { notice: { key: 'skillDetail.installedToToolsSkippedBinary', values: { name, count: toolIds.length, files }, type: 'warning' }, installed: true }
  }
  return target === 'project'
    ? { notice: { key: 'skillDetail.installedToProject', values: { name }, type: 'success' }, installed: true }
    : { notice: { key: 'skillDetail.installedToTools', values: { name, count: toolIds.length }, type: 'success' }, installed: true }
}

async function tickedFilesInstall(req: InstallRequest, reply: SkillFilesReply, folder: string): Promise<InstallOutcome> {
  const { ticked, toolIds, target, projectPath } = req
  const files: SkillFileContent[] = []
  const leftOut: string[] = []
  for (const path of ticked) {
    try {
      const url = buildRawGitHubUrl(reply.repo_url, reply.branch, path, reply.skill_path)
      const content = await getRemoteFileContent(url)
      if (looksBinary(content)) {
        leftOut.push(path)
        continue
      }
      files.push({ path: path.toLowerCase() === 'skill.md' ? 'SKILL.md' : path, content })
    } catch (e) {
      console.error(`Failed to fetch ${path}:`, e)
      leftOut.push(path)
    }
  }
  if (files.length === 0) throw new InstallProblem('No files were fetched', 'noneFetched')

  if (target === 'project') {
    for (const toolId of toolIds) await installSkillFilesToProject(files, folder, projectPath ?? '', toolId)
  } else {
    await installSkillFiles(files, folder, [...toolIds])
  }
  const count = files.length
  if (leftOut.length > 0) {
    const values = { count, toolCount: toolIds.length, left: leftOut.length, files: leftOut.join(', ') }
    const key = target === 'project' ? 'skillDetail.installedFilesToProjectPartial' : 'skillDetail.installedFilesToToolsPartial'
    return { notice: { key, values, type: 'warning' }, installed: true }
  }
  return target === 'project'
    ? { notice: { key: 'skillDetail.installedFilesToProject', values: { count }, type: 'success' }, installed: true }
    : { notice: { key: 'skillDetail.installedFilesToTools', values: { count, toolCount: toolIds.length }, type: 'success' }, installed: true }
}

async function skillMdInstall(req: InstallRequest, text: string, folder: string): Promise<InstallOutcome> {
  const { skill, toolIds, target, projectPath } = req
  if (target === 'project') {
    for (const toolId of toolIds) {
      await hostBridge.invoke('install_skill_to_project', { skillContent: text, skillName: folder, projectPath, toolId })
    }
    return { notice: { key: 'skillDetail.installedToProject', values: { name: skill.name }, type: 'success' }, installed: true }
  }
  // The host names the folder after the display name by its own rule.
  await installSkill(text, skill.name, [...toolIds])
  return { notice: { key: 'skillDetail.installedToTools', values: { name: skill.name, count: toolIds.length }, type: 'success' }, installed: true }
}

export async function runInstall(req: InstallRequest): Promise<InstallOutcome> {
  const { skill, fileReply, ticked, toolIds, target, projectPath } = req
  if (toolIds.length === 0) return warn('skillDetail.selectTool')
  if (target === 'project' && !projectPath) return warn('skillDetail.selectProjectFirst')

  if (!fileReply && skill.repo_url) {
    try {
      return await repositoryInstall(req)
    } catch (e) {
      console.error('Install failed:', e)
      return failed(e)
    }
  }

  const chosen = fileReply !== null && ticked.length > 0
  if (!chosen && !skill.skill_md_raw) return warn('skillDetail.noFilesSelected')
  if (chosen) {
    const bad = ticked.find((p) => !isSafeRelativePath(p))
    if (bad !== undefined) {
      console.error('Install refused, unsafe file path:', bad)
      return { notice: { key: 'skillDetail.unsafeFilePath', values: { path: bad }, type: 'error' }, installed: false }
    }
  }

  const folder = skillFolderName(skill.name, skill.slug, 'skill')
  try {
    if (chosen) return await tickedFilesInstall(req, fileReply, folder)
    return await skillMdInstall(req, skill.skill_md_raw ?? '', folder)
  } catch (e) {
    console.error('Install failed:', e)
    return failed(e)
  }
}
