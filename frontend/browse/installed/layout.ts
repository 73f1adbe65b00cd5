// The folder of each category inside a tool's configuration folder, at home or in a project. The
// skills category is the folder installs write to ("rules" for some tools), so what an install
// wrote is what this page counts and lists.
import { INSTALLED_CATEGORIES, type CategoryType } from '@core/savedProjects'
import { toolInstallFolders } from '@core/toolFolders'

export type CategoryFolders = Record<CategoryType, string>

export function categoryFolders(toolId: string): CategoryFolders {
  const folders = Object.fromEntries(INSTALLED_CATEGORIES.map((c) => [c.type, c.folder])) as CategoryFolders
  folders.skills = toolInstallFolders(toolId).skillsSubdir
  return folders
}
