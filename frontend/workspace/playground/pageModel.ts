// The playground page's folders and remembered choices.
import { readSavedProjects as readStoredProjects, SAVED_PROJECTS_KEY } from '../../core/savedProjects'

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
