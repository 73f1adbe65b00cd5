// The playground page's folders and remembered choices.
import { readSavedProjects as readStoredProjects, SAVED_PROJECTS_KEY } from '../../core/savedProjects'


export const playgroundToolFolders: Record<string, { configFolder: string; primarySubdir: string }> = {
  claude: { configFolder: '.claude', primarySubdir: 'skills' },
  codex: { configFolder: '.codex', primarySubdir: 'skills' },
  cursor: { configFolder: '.cursor', primarySubdir: 'skills' },
  cline: { configFolder: '.cline', primarySubdir: 'skills' },
  gemini: { configFolder: '.gemini', primarySubdir: 'skills' },
  opencode: { configFolder: '.opencode', primarySubdir: 'skills' },
  kilocode: { configFolder: '.kilocode', primarySubdir: 'skills' },
  copilot: { configFolder: '.copilot', primarySubdir: 'skills' },
  windsurf: { configFolder: '.windsurf', primarySubdir: 'rules' },
  roocode: { configFolder: '.roo', primarySubdir: 'skills' },
  zed: { configFolder: '.zed', primarySubdir: 'rules' },
}

export function projectSkillsDir(projectPath: string, toolId: string, configPath: string): string {
  const row = playgroundToolFolders[toolId]
  let folder = row?.configFolder
  if (!folder) {
    const last = configPath.split(/[/\\]/).filter((s) => s !== '').pop()
    folder = last ? `.${last.replace(/^\./, '')}` : '.claude'
  }
  const base = projectPath.endsWith('/') ? projectPath.slice(0, -1) : projectPath
  return `${base}/${folder}/${row?.primarySubdir ?? 'skills'}`
}

export const playgroundStorageKeys = {
  selectedTool: 'vantorel_playground_tool',
  selectedSkills: 'vantorel_playground_skills',
  skillSources: 'vantorel_playground_sources',
  selectedProject: 'vantorel_playground_project',
  skillsPanelOpen: 'vantorel_skills_panel_open',
} as const

export { SAVED_PROJECTS_KEY }

export interface SkillSources {
  personal: boolean
  project: boolean
}

export interface SavedProjectRef {
  path: string
  name: string
  toolId: string
}

export interface PlaygroundSkillEntry {
  name: string
  path: string
  content: string
  source: 'personal' | 'project'
}

function read(key: string): string | null {
  try {
    return window.localStorage.getItem(key)
  } catch {
    return null
  }
}

export function write(key: string, value: string) {
  try {
    window.localStorage.setItem(key, value)
  } catch {
    // storage unavailable: the choice is simply not remembered
  }
}

export function readRemembered() {
  let skills: string[] = []
  try {
    const parsed: unknown = JSON.parse(read(playgroundStorageKeys.selectedSkills) ?? 'null')
    if (Array.isArray(parsed)) skills = parsed.filter((p): p is string => typeof p === 'string')
  } catch {
    // nothing ticked
  }
  let sources: SkillSources = { personal: true, project: false }
  try {
    const parsed: unknown = JSON.parse(read(playgroundStorageKeys.skillSources) ?? 'null')
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) {
      const p = parsed as Record<string, unknown>
      sources = { personal: typeof p.personal === 'boolean' ? p.personal : true, project: typeof p.project === 'boolean' ? p.project : false }
    }
  } catch {
    // defaults
  }
  return {
    tool: read(playgroundStorageKeys.selectedTool) ?? '',
    skills,
    sources,
    project: read(playgroundStorageKeys.selectedProject) ?? '',
    panelOpen: read(playgroundStorageKeys.skillsPanelOpen) !== 'false',
  }
}

// The skills manager's saved projects (validated there), as the playground needs them.
export function readSavedProjects(): SavedProjectRef[] {
  return readStoredProjects().map(({ path, name, toolId }) => ({ path, name, toolId }))
}
