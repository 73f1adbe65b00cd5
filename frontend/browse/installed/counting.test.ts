import { useSavedProjects, zeroCounts } from '@core/savedProjects'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import { addSavedProject, countCategories, recountProject, recountToolProjects } from './counting'
import { categoryFolders } from './layout'
import { fakeDisk } from './testing/fakeDisk'

let bridge: FakeBridge
beforeEach(() => {
  localStorage.clear()
  useSavedProjects.setState({ projects: [] })
  bridge = installFakeBridge()
})
afterEach(() => bridge.uninstall())

describe('category folders', () => {
  it.each([
    ['claude', 'skills'],
    ['opencode', 'skills'],
    // The skills of these go where installs put them.
    ['windsurf', 'rules'],
    ['zed', 'rules'],
  ])('%s keeps its skills in %s', (id, skills) => {
    expect(categoryFolders(id)).toEqual({ skills, prompts: 'prompts', commands: 'commands', plugins: 'plugins' })
  })
})

describe('counting a configuration folder', () => {
  const folders = categoryFolders('claude')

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
    expect(await recountProject({ path: '/p', toolId: 'claude' })).toEqual({ counts: zeroCounts(), hasToolConfig: false })
    expect(bridge.callsOf('get_folder_tree')).toEqual([])
  })

  it('counts a project where a project install writes', async () => {
    fakeDisk(bridge, { '/p/.config/opencode/skills/pdf/SKILL.md': 'x', '/p/.opencode/skills/other/SKILL.md': 'x' })
    expect(await recountProject({ path: '/p', toolId: 'opencode' })).toEqual({
      counts: { skills: 1, prompts: 0, commands: 0, plugins: 0 },
      hasToolConfig: true,
    })
  })
})

describe('saved projects with counts', () => {
  it('adds with the counts found, and reports a repeat', async () => {
    fakeDisk(bridge, { '/p/.claude/skills/a/SKILL.md': 'x', '/q/README.md': 'x' })
    expect(await addSavedProject('/p', 'claude')).toBe('added')
    expect(await addSavedProject('/q', 'claude')).toBe('added')
    expect(await addSavedProject('/p', 'claude')).toBe('duplicate')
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
    const running = recountToolProjects('claude')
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
