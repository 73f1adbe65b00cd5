// Where each tool's skills are installed, as the back end's tool registry has it: the tool's first
// configuration folder (relative to the home folder or to a project folder) and the sub-folder of it
// that receives new skills. This is the only answer to "the folder of tool X in a project": detection
// may find a tool at home in another of its folders (~/.codeium/windsurf, ~/.kilo, ~/.roocode), but
// project installs always write here, so every view looks here too.
export const TOOL_INSTALL_FOLDERS: Readonly<Record<string, { configFolder: string; skillsSubdir: string }>> = {
  claude: { configFolder: '.claude', skillsSubdir: 'skills' },
  codex: { configFolder: '.codex', skillsSubdir: 'skills' },
  cursor: { configFolder: '.cursor', skillsSubdir: 'skills' },
  cline: { configFolder: '.cline', skillsSubdir: 'skills' },
  opencode: { configFolder: '.config/opencode', skillsSubdir: 'skills' },
  gemini: { configFolder: '.gemini', skillsSubdir: 'skills' },
  kilocode: { configFolder: '.kilocode', skillsSubdir: 'skills' },
  copilot: { configFolder: '.copilot', skillsSubdir: 'skills' },
  windsurf: { configFolder: '.windsurf', skillsSubdir: 'rules' },
  roocode: { configFolder: '.roo', skillsSubdir: 'skills' },
  aider: { configFolder: '.aider', skillsSubdir: 'skills' },
  augment: { configFolder: '.augment', skillsSubdir: 'skills' },
  kiro: { configFolder: '.kiro', skillsSubdir: 'skills' },
  zencoder: { configFolder: '.zencoder', skillsSubdir: 'skills' },
  zed: { configFolder: '.zed', skillsSubdir: 'rules' },
  trae: { configFolder: '.trae', skillsSubdir: 'skills' },
}

// An id the registry lacks gets a dot and the id, with "skills".
export function toolInstallFolders(toolId: string): { configFolder: string; skillsSubdir: string } {
  return TOOL_INSTALL_FOLDERS[toolId] ?? { configFolder: `.${toolId}`, skillsSubdir: 'skills' }
}

export const projectConfigFolder = (toolId: string) => toolInstallFolders(toolId).configFolder

// "/"-joined onto the project path as given, less one trailing separator.
const under = (projectPath: string, relative: string) => `${projectPath.replace(/[/\\]$/, '')}/${relative}`

export const projectConfigPath = (projectPath: string, toolId: string) => under(projectPath, projectConfigFolder(toolId))

export function projectSkillsDir(projectPath: string, toolId: string): string {
  const { configFolder, skillsSubdir } = toolInstallFolders(toolId)
  return under(projectPath, `${configFolder}/${skillsSubdir}`)
}
