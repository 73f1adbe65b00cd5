// The project folders the user saved on the skills manager page, one entry per (folder, tool), kept in
// local storage. The skills manager page is the only writer; other views read with readSavedProjects.
import { create } from 'zustand'

export const SAVED_PROJECTS_KEY = 'vantorel_projects'

export type CategoryType = 'skills' | 'prompts' | 'commands' | 'plugins'

// The configuration categories, in counting and display order.
export const INSTALLED_CATEGORIES: readonly { type: CategoryType; folder: string }[] = [
  { type: 'skills', folder: 'skills' },
  { type: 'prompts', folder: 'prompts' },
  { type: 'commands', folder: 'commands' },
  { type: 'plugins', folder: 'plugins' },
]

export type CategoryCounts = Record<CategoryType, number>

export const zeroCounts = (): CategoryCounts => ({ skills: 0, prompts: 0, commands: 0, plugins: 0 })

export interface SavedProject {
  path: string
  name: string
  toolId: string
  hasToolConfig: boolean
  counts: CategoryCounts
}

// The text after the last separator; the whole path when that is empty.
export function projectName(path: string): string {
  const last = path.split(/[/\\]/).pop() ?? ''
  return last === '' ? path : last
}

const isCount = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v) && v >= 0

// An entry needs its identity (a non-empty path and a tool id); the rest is what the last count found,
// so a damaged name or count is rebuilt rather than losing the project.
function readEntry(raw: unknown): SavedProject | null {
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return null
  const e = raw as Record<string, unknown>
  if (typeof e.path !== 'string' || e.path === '' || typeof e.toolId !== 'string' || e.toolId === '') return null
  const hasToolConfig = e.hasToolConfig === true
  const c = (e.counts && typeof e.counts === 'object' ? e.counts : {}) as Record<string, unknown>
  const counts = zeroCounts()
  if (hasToolConfig) for (const { type } of INSTALLED_CATEGORIES) counts[type] = isCount(c[type]) ? c[type] : 0
  return {
    path: e.path,
    name: typeof e.name === 'string' && e.name !== '' ? e.name : projectName(e.path),
    toolId: e.toolId,
    hasToolConfig,
    counts,
  }
}

const sameEntry = (a: { path: string; toolId: string }, path: string, toolId: string) =>
  a.path === path && a.toolId === toolId

// Stored text to entries: unreadable text gives an empty list, malformed entries and repeats are dropped.
export function parseSavedProjects(text: string | null): SavedProject[] {
  if (text === null || text === '') return []
  let value: unknown
  try {
    value = JSON.parse(text)
  } catch (e) {
    console.error('Failed to parse projects:', e)
    return []
  }
  if (!Array.isArray(value)) {
    console.error('Failed to parse projects:', 'not a list')
    return []
  }
  const out: SavedProject[] = []
  for (const raw of value) {
    const entry = readEntry(raw)
    if (entry && !out.some((o) => sameEntry(o, entry.path, entry.toolId))) out.push(entry)
  }
  return out
}

// The saved list as stored now; never throws.
export function readSavedProjects(): SavedProject[] {
  let text: string | null = null
  try {
    text = window.localStorage.getItem(SAVED_PROJECTS_KEY)
  } catch {
    return []
  }
  return parseSavedProjects(text)
}

export function savedProjectsOfTool(list: readonly SavedProject[], toolId: string): SavedProject[] {
  return list.filter((p) => p.toolId === toolId)
}

// Written with its keys in a fixed order. Throws when storage refuses the write.
export function writeSavedProjects(list: readonly SavedProject[]): void {
  const plain = list.map((p) => ({
    path: p.path,
    name: p.name,
    toolId: p.toolId,
    hasToolConfig: p.hasToolConfig,
    counts: { skills: p.counts.skills, prompts: p.counts.prompts, commands: p.counts.commands, plugins: p.counts.plugins },
  }))
  window.localStorage.setItem(SAVED_PROJECTS_KEY, JSON.stringify(plain))
}

interface SavedProjectsState {
  projects: SavedProject[]
  // Reads the stored list again (the skills manager page does so when it mounts).
  load: () => void
  // Each change applies to the list held at that moment and is written at once; a write that fails
  // throws and leaves the held list as it was.
  append: (entry: SavedProject) => 'added' | 'duplicate'
  remove: (path: string, toolId: string) => void
  updateCounts: (path: string, toolId: string, counts: CategoryCounts, hasToolConfig: boolean) => void
}

export const useSavedProjects = create<SavedProjectsState>((set, get) => {
  const commit = (projects: SavedProject[]) => {
    writeSavedProjects(projects)
    set({ projects })
  }
  return {
    projects: [],
    load: () => set({ projects: readSavedProjects() }),
    append: (entry) => {
      const { projects } = get()
      if (projects.some((p) => sameEntry(p, entry.path, entry.toolId))) return 'duplicate'
      commit([...projects, entry])
      return 'added'
    },
    remove: (path, toolId) => commit(get().projects.filter((p) => !sameEntry(p, path, toolId))),
    updateCounts: (path, toolId, counts, hasToolConfig) => {
      const { projects } = get()
      if (!projects.some((p) => sameEntry(p, path, toolId))) return
      commit(
        projects.map((p) =>
          sameEntry(p, path, toolId) ? { ...p, counts: hasToolConfig ? { ...counts } : zeroCounts(), hasToolConfig } : p,
        ),
      )
    },
  }
})
