import { useSavedProjects, zeroCounts } from '@core/savedProjects'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import type { ToolInfo } from '@core/types'
import { addSavedProject, countCategories, recountProject, recountToolProjects } from './counting'
import { toolLayout } from './layout'
import { fakeDisk } from './testing/fakeDisk'

const H = '/home/u'
const tool = (id: string, config: string, skills = 'skills', installed = true): ToolInfo => ({
  id,
  name: id,
  installed,
  config_path: `${H}/${config}`,
  skills_path: `${H}/${config}/${skills}`,
  skills_count: 0,
})
// As tool detection answers them: every tool, with its configuration folder under the home folder.
const TOOLS = [
  tool('claude', '.claude'),
  tool('opencode', '.config/opencode', 'skills', false),
  tool('windsurf', '.windsurf', 'rules', false),
  tool('zed', '.zed', 'rules', false),
  tool('roocode', '.roo', 'skills', false),
  tool('kilocode', '.kilocode', 'skills', false),
]

let bridge: FakeBridge
beforeEach(() => {
  localStorage.clear()
  useSavedProjects.setState({ projects: [] })
  bridge = installFakeBridge()
})
afterEach(() => bridge.uninstall())

describe('where a tool keeps its configuration in a project', () => {
  it.each([
    ['claude', TOOLS, '.claude', 'skills'],
    ['opencode', TOOLS, '.config/opencode', 'skills'],
    ['roocode', TOOLS, '.roo', 'skills'],
    ['windsurf', TOOLS, '.windsurf', 'rules'],
    ['zed', TOOLS, '.zed', 'rules'],
    // Without a detection answer: the built-in table, else a dot and the id.
    ['opencode', [], '.opencode', 'skills'],
    ['roocode', [], '.roocode', 'skills'],
    ['cursor', [tool('cursor', '.cursor')], '.cursor', 'skills'],
  ])('%s → %s/%s', (id, tools, config, skills) => {
    const layout = toolLayout(id, tools)
    expect(layout.configFolder).toBe(config)
    expect(layout.folders).toEqual({ skills, prompts: 'prompts', commands: 'commands', plugins: 'plugins' })
  })

  it('reads Windows-form paths too', () => {
    const win = [
      { ...tool('claude', ''), config_path: 'C:\\Users\\u\\.claude', skills_path: 'C:\\Users\\u\\.claude\\skills' },
      { ...tool('opencode', ''), config_path: 'C:\\Users\\u\\.config\\opencode', skills_path: 'C:\\Users\\u\\.config\\opencode\\skills' },
    ]
    expect(toolLayout('opencode', win).configFolder).toBe('.config/opencode')
  })
})

describe('counting a configuration folder', () => {
  const folders = toolLayout('claude', TOOLS).folders

  it('counts every visible direct entry, files and folders alike; a missing or file category counts 0', async () => {
    fakeDisk(bridge, {
      '/p/.claude/skills/a/SKILL.md': 'x',
      '/p/.claude/skills/b/SKILL.md': 'x',
      '/p/.claude/skills/README.md': 'x',
      '/p/.claude/skills/.DS_Store': 'x',
      '/p/.claude/commands': 'a file, not a folder',
      '/p/.claude/plugins/empty-folder': null,
    })
    expect(await countCategories('/p/.claude', folders)).toEqual({ skills: 3, prompts: 0, commands: 0, plugins: 1 })
    // The absent category was only tested, never created.
    expect(bridge.callsOf('get_folder_tree').map((c) => (c.args as { path: string }).path)).not.toContain('/p/.claude/prompts')
  })

  it('a failing call counts 0 for its category and the walk goes on', async () => {
    bridge
      .on('check_path_exists', ({ path }: { path: string }) => {
        if (path.endsWith('prompts')) throw 'boom'
        return true
      })
      .on('get_folder_tree', ({ path }: { path: string }) => {
        if (path.endsWith('skills')) throw 'Failed to create directory: denied'
        return path.endsWith('commands') ? { children: [{}, {}] } : { children: null }
      })
    expect(await countCategories('/p', folders)).toEqual({ skills: 0, prompts: 0, commands: 2, plugins: 0 })
  })

  it('a project without the tool folder counts nothing', async () => {
    fakeDisk(bridge, { '/p/README.md': 'x' })
    expect(await recountProject({ path: '/p', toolId: 'claude' }, TOOLS)).toEqual({ counts: zeroCounts(), hasToolConfig: false })
    expect(bridge.callsOf('get_folder_tree')).toEqual([])
  })

  it('counts a project where a project install writes', async () => {
    fakeDisk(bridge, { '/p/.config/opencode/skills/pdf/SKILL.md': 'x', '/p/.opencode/skills/other/SKILL.md': 'x' })
    expect(await recountProject({ path: '/p', toolId: 'opencode' }, TOOLS)).toEqual({
      counts: { skills: 1, prompts: 0, commands: 0, plugins: 0 },
      hasToolConfig: true,
    })
  })
})

describe('saved projects with counts', () => {
  it('adds with the counts found, and reports a repeat', async () => {
    fakeDisk(bridge, { '/p/.claude/skills/a/SKILL.md': 'x', '/q/README.md': 'x' })
    expect(await addSavedProject('/p', 'claude', TOOLS)).toBe('added')
    expect(await addSavedProject('/q', 'claude', TOOLS)).toBe('added')
    expect(await addSavedProject('/p', 'claude', TOOLS)).toBe('duplicate')
    expect(useSavedProjects.getState().projects).toEqual([
      { path: '/p', name: 'p', toolId: 'claude', hasToolConfig: true, counts: { skills: 1, prompts: 0, commands: 0, plugins: 0 } },
      { path: '/q', name: 'q', toolId: 'claude', hasToolConfig: false, counts: zeroCounts() },
    ])
  })

  it('a recount merges into the list as it is when the count arrives', async () => {
    fakeDisk(bridge, { '/p/.claude/skills/a/SKILL.md': 'x', '/r/.cursor/skills/b/SKILL.md': 'x' })
    const store = useSavedProjects.getState()
    store.append({ path: '/p', name: 'p', toolId: 'claude', hasToolConfig: false, counts: zeroCounts() })
    store.append({ path: '/gone', name: 'gone', toolId: 'claude', hasToolConfig: false, counts: zeroCounts() })
    const running = recountToolProjects('claude', TOOLS)
    // Changes made while the count runs survive it.
    useSavedProjects.getState().remove('/gone', 'claude')
    useSavedProjects.getState().append({ path: '/r', name: 'r', toolId: 'cursor', hasToolConfig: false, counts: zeroCounts() })
    await running
    expect(useSavedProjects.getState().projects.map((p) => [p.path, p.hasToolConfig, p.counts.skills])).toEqual([
      ['/p', true, 1],
      ['/r', false, 0],
    ])
  })
})
