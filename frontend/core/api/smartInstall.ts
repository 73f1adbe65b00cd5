// Installs a catalog skill with one call: every file of its GitHub folder
// when it names a repository, else its SKILL.md text.
import { backendCommands } from '../commands'
import { hostBridge } from '../bridge'
import { fetchSkillFolderFromGitHub, skillFolderName, type GitHubFetchReport, type SkillFileContent } from './github'
import { InstallProblem } from './installFailure'

/** The fields of a catalog skill that the installs read. */
export interface InstallableSkill {
  name: string
  slug: string
  repo_url?: string | null
  skill_path?: string | null
  skill_md_raw?: string | null
}

export interface SmartInstallResult {
  /** Files of the GitHub folder left out because they are not text. */
  skippedBinaryFiles: string[]
}

// A partly fetched skill is never installed: a missing file could be the
// one the skill needs. Binary files are named so the caller can say so.
function checkComplete(report: GitHubFetchReport): SkillFileContent[] {
  if (report.exceeded) throw report.exceeded
  if (report.files.length === 0 && report.skippedBinary.length === 0 && report.failed.length === 0) {
    throw new InstallProblem('GitHub repo returned no files', 'noFiles')
  }
  if (report.failed.length > 0) {
    const files = report.failed.join(', ')
    throw new InstallProblem(`GitHub fetch incomplete: could not fetch ${files}`, 'incomplete', { files })
  }
  const files = report.files.map((f) => (f.path.toLowerCase() === 'skill.md' ? { ...f, path: 'SKILL.md' } : f))
  if (!files.some((f) => f.path === 'SKILL.md')) throw new InstallProblem('No SKILL.md at the top of the skill folder', 'noSkillMd')
  return files
}

async function skillText(skill: InstallableSkill): Promise<string> {
  let content = skill.skill_md_raw ?? ''
  if (!content) {
    const detail = await backendCommands.getSkillDetail(skill.slug)
    content = (detail?.skill_md_raw as string | undefined) ?? ''
  }
  if (!content) throw new InstallProblem('No skill content available', 'noContent')
  return content
}

async function fromGitHub(
  tag: string,
  skill: InstallableSkill,
  install: (files: SkillFileContent[]) => Promise<void>,
  verbose: boolean,
): Promise<SmartInstallResult> {
  try {
    const report = await fetchSkillFolderFromGitHub(skill.repo_url ?? '', skill.skill_path)
    if (verbose) console.log(`[${tag}] Fetched files:`, report.files.length)
    const files = checkComplete(report)
    if (verbose) console.log(`[${tag}] Installing files:`, files.map((f) => f.path))
    await install(files)
    return { skippedBinaryFiles: report.skippedBinary }
  } catch (err) {
    console.error(`[${tag}] GitHub fetch failed:`, err)
    // A failing command's text stays with the error: it is the reason the user is shown.
    throw err instanceof Error ? err : new Error('GitHub fetch failed', { cause: err })
  }
}

export async function smartInstallSkill(skill: InstallableSkill, toolIds: string[]): Promise<SmartInstallResult> {
  const folder = skillFolderName(skill.name, skill.slug, 'skill')
  console.log('[smartInstallSkill] Installing:', skill.name, 'to folder:', folder)
  console.log('[smartInstallSkill] repo_url:', skill.repo_url)
  if (skill.repo_url) {
    return fromGitHub('smartInstallSkill', skill, async (files) => {
      await backendCommands.installSkillFiles(files, folder, toolIds)
    }, true)
  }
  console.log('[smartInstallSkill] Falling back to skill_md_raw')
  const content = await skillText(skill)
  await backendCommands.installSkill(content, folder, toolIds)
  return { skippedBinaryFiles: [] }
}

export async function smartInstallSkillToProject(
  skill: InstallableSkill,
  projectPath: string,
  toolIds: string[],
): Promise<SmartInstallResult> {
  const folder = skillFolderName(skill.name, skill.slug, 'skill')
  if (skill.repo_url) {
    return fromGitHub('smartInstallSkillToProject', skill, async (files) => {
      for (const toolId of toolIds) await backendCommands.installSkillFilesToProject(files, folder, projectPath, toolId)
    }, false)
  }
  const content = await skillText(skill)
  for (const toolId of toolIds) {
    await hostBridge.invoke('install_skill_to_project', { skillContent: content, skillName: folder, projectPath, toolId })
  }
  return { skippedBinaryFiles: [] }
}
