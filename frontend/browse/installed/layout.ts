// Where a tool keeps its configuration inside a project folder, and the folder of each category.
// Both come from the tool detection answer, so that what a project install writes (the tool's
// configuration folder as it lies under the home folder, and its skills folder) is what this page
// counts and lists. The table is the fallback while no detection answer is at hand.
import type { ToolInfo } from '@core/types'
import { INSTALLED_CATEGORIES, type CategoryType } from '@core/savedProjects'

export const PROJECT_CONFIG_FOLDERS: Record<string, string> = {
  claude: '.claude',
  codex: '.codex',
  cursor: '.cursor',
  cline: '.cline',
  gemini: '.gemini',
  opencode: '.opencode',
  kilocode: '.kilocode',
  copilot: '.copilot',
  windsurf: '.windsurf',
}

export interface ToolLayout {
  // Relative to a project folder, "/"-joined.
  configFolder: string
  // Relative to the configuration folder, by category.
  folders: Record<CategoryType, string>
}

const segments = (path: string) => path.split(/[/\\]/).filter((s, i) => s !== '' || i === 0)

// The home folder is the deepest folder holding every tool's configuration folder.
function homeSegments(tools: readonly ToolInfo[]): string[] | null {
  const parents = tools.filter((t) => t.config_path).map((t) => segments(t.config_path).slice(0, -1))
  if (parents.length < 2) return null
  let common = parents[0]
  for (const p of parents.slice(1)) {
    let n = 0
    while (n < common.length && n < p.length && common[n] === p[n]) n += 1
    common = common.slice(0, n)
  }
  return common.length > 0 ? common : null
}

function startsWith(path: string[], prefix: string[]) {
  return prefix.length < path.length && prefix.every((s, i) => path[i] === s)
}

export function toolLayout(toolId: string, tools: readonly ToolInfo[]): ToolLayout {
  const folders = Object.fromEntries(INSTALLED_CATEGORIES.map((c) => [c.type, c.folder])) as Record<CategoryType, string>
  let configFolder = PROJECT_CONFIG_FOLDERS[toolId] ?? `.${toolId}`
  const tool = tools.find((t) => t.id === toolId)
  const home = homeSegments(tools)
  if (tool && home) {
    const config = segments(tool.config_path)
    if (startsWith(config, home)) configFolder = config.slice(home.length).join('/')
    const skills = segments(tool.skills_path ?? '')
    if (startsWith(skills, config)) folders.skills = skills.slice(config.length).join('/')
  }
  return { configFolder, folders }
}

export const projectConfigFolder = (toolId: string, tools: readonly ToolInfo[]) => toolLayout(toolId, tools).configFolder
