import fs from 'node:fs'
import path from 'node:path'
import { projectConfigFolder, projectConfigPath, projectSkillsDir, TOOL_INSTALL_FOLDERS } from './toolFolders'

// The back end's registry is the authority; this table must say what its install commands do.
function registryInstallFolders(): Record<string, { configFolder: string; skillsSubdir: string }> {
  const source = fs.readFileSync(path.resolve(__dirname, '../../src/tools/registry.cpp'), 'utf8')
  const lists = new Map<string, string[]>()
  for (const [, name, items] of source.matchAll(/constexpr sv (\w+)\[\] = \{([^}]*)\};/g))
    lists.set(name, [...items.matchAll(/"([^"]*)"/g)].map((m) => m[1]))
  const out: Record<string, { configFolder: string; skillsSubdir: string }> = {}
  for (const [, id, configs, subdir] of source.matchAll(/\{"(\w+)", "[^"]*", (\w+), "([^"]*)", \w+\}/g))
    out[id] = { configFolder: lists.get(configs)![0], skillsSubdir: subdir }
  return out
}

test('every tool installs where the back end’s registry says: its first configuration folder', () => {
  const registry = registryInstallFolders()
  expect(Object.keys(registry)).toHaveLength(16)
  expect(TOOL_INSTALL_FOLDERS).toEqual(registry)
})

// Tools that detection may find at home in a folder other than the one installs use.
test.each([
  ['/p', 'windsurf', '/p/.windsurf', '/p/.windsurf/rules'],
  ['/p', 'kilocode', '/p/.kilocode', '/p/.kilocode/skills'],
  ['/p', 'roocode', '/p/.roo', '/p/.roo/skills'],
  ['D:/work/app/', 'opencode', 'D:/work/app/.config/opencode', 'D:/work/app/.config/opencode/skills'],
  ['C:\\work\\app\\', 'zed', 'C:\\work\\app/.zed', 'C:\\work\\app/.zed/rules'],
  ['/p', 'aider', '/p/.aider', '/p/.aider/skills'],
  ['/p', 'unknown', '/p/.unknown', '/p/.unknown/skills'],
])('%s with %s: %s, skills in %s', (project, toolId, config, skills) => {
  expect(projectConfigPath(project, toolId)).toBe(config)
  expect(projectSkillsDir(project, toolId)).toBe(skills)
  expect(config.endsWith(`/${projectConfigFolder(toolId)}`)).toBe(true)
})
