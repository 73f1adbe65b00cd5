// Counting what a tool's configuration folder holds, and the saved-project operations built on it.
import { invoke } from '@core/bridge'
import { pathExists } from '@core/commands'
import {
  INSTALLED_CATEGORIES,
  projectName,
  savedProjectsOfTool,
  useSavedProjects,
  zeroCounts,
  type CategoryCounts,
  type SavedProject,
} from '@core/savedProjects'
import { projectConfigPath } from '@core/toolFolders'
import { categoryFolders, type CategoryFolders } from './layout'

interface FolderNode {
  children?: unknown[] | null
}

// Every visible direct entry of each category folder, one category after another; a failure counts 0.
export async function countCategories(base: string, folders: CategoryFolders): Promise<CategoryCounts> {
  const counts = zeroCounts()
  for (const { type } of INSTALLED_CATEGORIES) {
    const folder = `${base}/${folders[type]}`
    try {
      if (!(await pathExists(folder))) continue
      const node = await invoke<FolderNode | null>('get_folder_tree', { path: folder, maxDepth: 1 })
      counts[type] = Array.isArray(node?.children) ? node.children.length : 0
    } catch {
      counts[type] = 0
    }
  }
  return counts
}

export async function recountProject(
  project: Pick<SavedProject, 'path' | 'toolId'>,
): Promise<{ counts: CategoryCounts; hasToolConfig: boolean }> {
  const config = projectConfigPath(project.path, project.toolId)
  if (!(await pathExists(config))) return { counts: zeroCounts(), hasToolConfig: false }
  return { counts: await countCategories(config, categoryFolders(project.toolId)), hasToolConfig: true }
}

// Throws when the list cannot be written.
export async function addSavedProject(path: string, toolId: string): Promise<'added' | 'duplicate'> {
  const store = useSavedProjects.getState()
  if (store.projects.some((p) => p.path === path && p.toolId === toolId)) return 'duplicate'
  const entry: SavedProject = { path, name: projectName(path), toolId, hasToolConfig: false, counts: zeroCounts() }
  if (await pathExists(projectConfigPath(path, toolId))) Object.assign(entry, await recountProject(entry))
  return useSavedProjects.getState().append(entry)
}

// Merges one recount into the list as it is when the count arrives. Throws when the list cannot be written.
export async function recountSavedProject(project: Pick<SavedProject, 'path' | 'toolId'>) {
  const result = await recountProject(project)
  useSavedProjects.getState().updateCounts(project.path, project.toolId, result.counts, result.hasToolConfig)
  return result
}

// All of a tool's projects at once; settles when every result is merged, rejecting if a write failed.
export async function recountToolProjects(toolId: string): Promise<void> {
  const mine = savedProjectsOfTool(useSavedProjects.getState().projects, toolId)
  const results = await Promise.allSettled(mine.map((p) => recountSavedProject(p)))
  const failed = results.find((r) => r.status === 'rejected')
  if (failed) throw (failed as PromiseRejectedResult).reason
}
