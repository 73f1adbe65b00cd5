import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import i18n from '@core/i18n'
import { SAVED_PROJECTS_KEY, useSavedProjects, zeroCounts, type SavedProject } from '@core/savedProjects'
import { useAppStore } from '@core/store'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import type { ToolInfo } from '@core/types'
import { InstalledPage } from './InstalledPage'
import { fakeDisk, type FakeDisk } from './testing/fakeDisk'

const H = '/h'
const tool = (id: string, name: string, config: string, installed: boolean, skills_count = 0, skills = 'skills'): ToolInfo => ({
  id,
  name,
  installed,
  config_path: `${H}/${config}`,
  skills_path: `${H}/${config}/${skills}`,
  skills_count,
})
const TOOLS = [
  tool('claude', 'Claude Code', '.claude', true, 1),
  tool('cursor', 'Cursor', '.cursor', true, 2),
  tool('opencode', 'OpenCode', '.config/opencode', false),
  tool('windsurf', 'Windsurf', '.windsurf', false, 0, 'rules'),
]

let bridge: FakeBridge
let disk: FakeDisk

const saved = (path: string, toolId: string, extra: Partial<SavedProject> = {}): SavedProject => ({
  path,
  name: path.split('/').pop()!,
  toolId,
  hasToolConfig: false,
  counts: zeroCounts(),
  ...extra,
})
const store = (list: SavedProject[]) => localStorage.setItem(SAVED_PROJECTS_KEY, JSON.stringify(list))
const count = (type: string) => screen.getByTestId(`count-${type}`).textContent
const toast = () => useAppStore.getState().toast
const sidebar = () => within(screen.getByRole('complementary'))
const projectsTab = () => fireEvent.click(screen.getByRole('button', { name: 'Projects' }))
const projectCard = (path: string) => document.querySelector(`[data-project="${path}"]`) as HTMLElement
// Imports one personal skill into the open project through the skills card's dialog.
async function importOne(name: string) {
  const card = document.querySelector('[data-category="skills"]') as HTMLElement
  fireEvent.click(within(card).getByRole('button', { name: 'Import' }))
  const dialog = await screen.findByRole('dialog', { name: 'IMPORT FROM PERSONAL' })
  fireEvent.click(await within(dialog).findByRole('button', { name: new RegExp(`^${name}`) }))
  fireEvent.click(within(dialog).getByRole('button', { name: 'Import (1)' }))
  await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull())
}

beforeEach(async () => {
  localStorage.clear()
  await i18n.changeLanguage('en')
  useSavedProjects.setState({ projects: [] })
  useAppStore.setState({ tools: TOOLS, toast: null })
  bridge = installFakeBridge()
  disk = fakeDisk(bridge, {
    [`${H}/.claude/skills/a/SKILL.md`]: 'a',
    [`${H}/.claude/skills/b/SKILL.md`]: 'b',
    [`${H}/.claude/skills/not-a-skill/x.txt`]: 'x',
    [`${H}/.claude/commands/run.md`]: 'r',
    [`${H}/.cursor/skills/c/SKILL.md`]: 'c',
    '/work/web/.claude/skills/s1/SKILL.md': 's',
    '/work/api/README.md': 'r',
  })
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  bridge.uninstall()
  vi.restoreAllMocks()
})

describe('personal scope', () => {
  it('selects the first installed tool and shows its counts; the sidebar shows detection counts', async () => {
    render(<InstalledPage />)
    expect(sidebar().getAllByRole('button').slice(1).map((b) => b.textContent)).toEqual(['Claude Code1 item', 'Cursor2 items'])
    await waitFor(() => expect(count('skills')).toBe('3'))
    expect([count('prompts'), count('commands'), count('plugins')]).toEqual(['0', '1', '0'])
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Claude Code')
    fireEvent.click(sidebar().getByRole('button', { name: /Cursor/ }))
    await waitFor(() => expect(count('skills')).toBe('1'))
    expect(count('commands')).toBe('0')
  })

  // An install from the skill detail does not detect again: the store's numbers may be old.
  it('opening detects the tools, so the numbers beside them are the disk\'s', async () => {
    useAppStore.setState({ tools: TOOLS.map((x) => ({ ...x, skills_count: 0 })) })
    bridge.on('detect_tools', () => TOOLS.map((x) => ({ ...x })))
    render(<InstalledPage />)
    await waitFor(() => expect(sidebar().getAllByRole('button').slice(1).map((b) => b.textContent)).toEqual(['Claude Code1 item', 'Cursor2 items']))
    expect(bridge.callsOf('detect_tools')).toHaveLength(1)
    expect(useAppStore.getState().tools.map((x) => x.skills_count)).toEqual([1, 2, 0, 0])
  })

  it('a detection that fails on opening keeps the list held and says nothing', async () => {
    bridge.on('detect_tools', () => {
      throw 'Cannot find home directory'
    })
    render(<InstalledPage />)
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('Failed to detect tools:', 'Cannot find home directory'))
    expect(useAppStore.getState().tools).toBe(TOOLS)
    await waitFor(() => expect(count('skills')).toBe('3'))
    expect(toast()).toBeNull()
  })

  it('with no tools says so, and follows the store when the list arrives', async () => {
    useAppStore.setState({ tools: [] })
    render(<InstalledPage />)
    expect(screen.getByText('No AI coding tools detected on your system')).toBeInTheDocument()
    expect(screen.getByText('Select a tool to manage')).toBeInTheDocument()
    act(() => useAppStore.setState({ tools: TOOLS }))
    await waitFor(() => expect(count('skills')).toBe('3'))
  })

  it('a category opens the explorer on its folder; closing it recounts', async () => {
    render(<InstalledPage />)
    await waitFor(() => expect(count('skills')).toBe('3'))
    fireEvent.click(document.querySelector('[data-category="prompts"]')!)
    const dialog = await screen.findByRole('dialog', { name: 'Claude Code - Prompts' })
    expect(within(dialog).getByText(`${H}/.claude/prompts`)).toBeInTheDocument()
    disk.entries.set(`${H}/.claude/skills/new`, null)
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }))
    await waitFor(() => expect(count('skills')).toBe('4'))
    // The explorer itself changed nothing: only the detection on opening.
    expect(bridge.callsOf('detect_tools')).toHaveLength(1)
    // The explorer's load created the folder; it counts 0.
    expect(disk.has(`${H}/.claude/prompts`)).toBe(true)
    expect(toast()).toBeNull()
  })

  it('a delete in the explorer detects the tools again on close; the sidebar and the cards count anew and the card gets the focus back', async () => {
    // Detection counts the skill folders holding a SKILL.md, as the back end does.
    const skills = `${H}/.claude/skills`
    const detected = () => {
      const skills_count = disk.list(skills).filter((name) => disk.has(`${skills}/${name}/SKILL.md`)).length
      return TOOLS.map((x) => (x.id === 'claude' ? { ...x, skills_count } : x))
    }
    useAppStore.setState({ tools: detected() })
    bridge.on('detect_tools', detected)
    window.confirm = vi.fn(() => true)
    render(<InstalledPage />)
    await waitFor(() => expect(count('skills')).toBe('3'))
    expect(sidebar().getByRole('button', { name: /Claude Code/ })).toHaveTextContent('2 items')
    const card = document.querySelector('[data-category="skills"]') as HTMLElement
    await userEvent.click(card)
    const dialog = await screen.findByRole('dialog', { name: 'Claude Code - Skills' })
    fireEvent.click(await within(dialog).findByRole('button', { name: 'a' }))
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }))
    await waitFor(() => expect(disk.has(`${skills}/a`)).toBe(false))
    await waitFor(() => expect(within(dialog).queryByRole('button', { name: 'a' })).toBeNull())
    expect(bridge.callsOf('detect_tools')).toHaveLength(1)
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }))
    await waitFor(() => expect(sidebar().getByRole('button', { name: /Claude Code/ })).toHaveTextContent('1 item'))
    await waitFor(() => expect(count('skills')).toBe('2'))
    expect(bridge.callsOf('detect_tools')).toHaveLength(2)
    expect(card).toHaveFocus()
  })

  it.each([
    ['the explorer is closed while its delete runs', 'close'],
    ['the page is left with the explorer open', 'leave'],
  ])('the tools are detected again when %s', async (_name, how) => {
    let release!: () => void
    const gate = new Promise<void>((r) => (release = r))
    bridge.on('detect_tools', TOOLS)
    bridge.on('uninstall_skill', async () => {
      await gate
      disk.entries.delete(`${H}/.claude/commands/run.md`)
      return null
    })
    window.confirm = vi.fn(() => true)
    const page = render(<InstalledPage />)
    fireEvent.click(document.querySelector('[data-category="commands"]')!)
    const dialog = await screen.findByRole('dialog', { name: 'Claude Code - Commands' })
    fireEvent.click(await within(dialog).findByRole('button', { name: 'run.md' }))
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }))
    await waitFor(() => expect(bridge.callsOf('uninstall_skill')).toHaveLength(1))
    if (how === 'close') {
      fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }))
      await act(async () => release())
    } else {
      await act(async () => release())
      await waitFor(() => expect(bridge.callsOf('get_folder_tree').length).toBeGreaterThan(1))
      page.unmount()
    }
    // The first on opening.
    await waitFor(() => expect(bridge.callsOf('detect_tools')).toHaveLength(2))
  })

  it('opens the configuration folder', async () => {
    render(<InstalledPage />)
    fireEvent.click(screen.getByRole('button', { name: 'Open config folder' }))
    await waitFor(() => expect(bridge.callsOf('open_folder')[0]?.args).toEqual({ path: `${H}/.claude` }))
  })

  it('refresh detects again, recounts and says so', async () => {
    const fresh = [tool('claude', 'Claude Code', '.claude', true, 5), ...TOOLS.slice(1)]
    bridge.on('detect_tools', () => (bridge.callsOf('detect_tools').length > 1 ? fresh : TOOLS).map((x) => ({ ...x })))
    render(<InstalledPage />)
    await waitFor(() => expect(count('skills')).toBe('3'))
    await waitFor(() => expect(bridge.callsOf('detect_tools')).toHaveLength(1))
    expect(sidebar().getByRole('button', { name: /Claude Code/ })).toHaveTextContent('1 item')
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }))
    await waitFor(() => expect(toast()).toEqual({ message: 'Skills list refreshed', type: 'success' }))
    expect(sidebar().getByRole('button', { name: /Claude Code/ })).toHaveTextContent('5 items')
    expect(screen.getByRole('button', { name: 'Refresh' })).toBeEnabled()
  })

  it('a failed refresh is reported and changes nothing', async () => {
    bridge.on('detect_tools', () => {
      throw 'Cannot find home directory'
    })
    render(<InstalledPage />)
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }))
    await waitFor(() => expect(toast()).toEqual({ message: 'Failed to refresh skills', type: 'error' }))
    expect(console.error).toHaveBeenCalledWith('Refresh failed:', 'Cannot find home directory')
    expect(useAppStore.getState().tools).toBe(TOOLS)
    expect(screen.getByRole('button', { name: 'Refresh' })).toBeEnabled()
  })
})

describe('projects scope', () => {
  it('lists only the selected tool’s projects, with their saved counts or a missing folder', () => {
    store([
      saved('/work/web', 'claude', { hasToolConfig: true, counts: { skills: 1, prompts: 0, commands: 0, plugins: 0 } }),
      saved('/work/other', 'cursor'),
      saved('/work/api', 'claude'),
    ])
    render(<InstalledPage />)
    projectsTab()
    expect(screen.getByRole('heading', { name: 'Projects (2)' })).toBeInTheDocument()
    expect(projectCard('/work/web')).toHaveTextContent('1 item')
    expect(projectCard('/work/api')).toHaveTextContent('Missing config folder')
    expect(projectCard('/work/other')).toBeNull()
  })

  it('adds a chosen folder with its counts, refuses a repeat, ignores a cancel', async () => {
    const answers: (string | null)[] = ['/work/web', '/work/web', null]
    bridge.on('plugin:dialog|open', () => answers.shift())
    render(<InstalledPage />)
    projectsTab()
    expect(screen.getByText('No projects added yet')).toBeInTheDocument()
    fireEvent.click(screen.getAllByRole('button', { name: 'Add Project' })[0])
    await waitFor(() => expect(toast()).toEqual({ message: 'Project added successfully', type: 'success' }))
    expect(bridge.callsOf('plugin:dialog|open')[0].args).toMatchObject({ options: { title: 'Select a project folder' } })
    expect(projectCard('/work/web')).toHaveTextContent('1 item')
    expect(JSON.parse(localStorage.getItem(SAVED_PROJECTS_KEY)!)).toEqual([
      { path: '/work/web', name: 'web', toolId: 'claude', hasToolConfig: true, counts: { skills: 1, prompts: 0, commands: 0, plugins: 0 } },
    ])
    fireEvent.click(screen.getByRole('button', { name: 'Add Project' }))
    await waitFor(() => expect(toast()).toEqual({ message: 'This project is already added', type: 'warning' }))
    act(() => useAppStore.setState({ toast: null }))
    fireEvent.click(screen.getByRole('button', { name: 'Add Project' }))
    await waitFor(() => expect(bridge.callsOf('plugin:dialog|open')).toHaveLength(3))
    expect(toast()).toBeNull()
  })

  it('a list that cannot be written fails the add', async () => {
    bridge.on('plugin:dialog|open', '/work/web')
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota')
    })
    render(<InstalledPage />)
    projectsTab()
    fireEvent.click(screen.getAllByRole('button', { name: 'Add Project' })[0])
    await waitFor(() => expect(toast()).toEqual({ message: 'Failed to add project', type: 'error' }))
    expect(screen.getByText('No projects added yet')).toBeInTheDocument()
  })

  it('removes a project without asking and leaves the folder', () => {
    store([saved('/work/web', 'claude'), saved('/work/web', 'cursor')])
    render(<InstalledPage />)
    projectsTab()
    fireEvent.click(within(projectCard('/work/web')).getByRole('button', { name: 'Delete' }))
    expect(toast()).toEqual({ message: 'Project removed', type: 'success' })
    expect(JSON.parse(localStorage.getItem(SAVED_PROJECTS_KEY)!).map((p: SavedProject) => p.toolId)).toEqual(['cursor'])
    expect(disk.has('/work/web/.claude/skills/s1/SKILL.md')).toBe(true)
  })

  it('opening shows the saved counts at once, then the recount', async () => {
    store([saved('/work/web', 'claude', { hasToolConfig: true, counts: { skills: 7, prompts: 0, commands: 0, plugins: 0 } })])
    render(<InstalledPage />)
    projectsTab()
    fireEvent.click(within(projectCard('/work/web')).getByRole('button', { name: /web/ }))
    expect(count('skills')).toBe('7')
    await waitFor(() => expect(count('skills')).toBe('1'))
    expect(JSON.parse(localStorage.getItem(SAVED_PROJECTS_KEY)!)[0].counts.skills).toBe(1)
    fireEvent.click(screen.getByRole('button', { name: '← Back' }))
    expect(screen.getByRole('heading', { name: 'Projects (1)' })).toBeInTheDocument()
  })

  it('a delete in the explorer inside a project detects the tools again and keeps the project open', async () => {
    store([saved('/work/web', 'claude', { hasToolConfig: true, counts: { skills: 1, prompts: 0, commands: 0, plugins: 0 } })])
    bridge.on('detect_tools', () => TOOLS.map((x) => ({ ...x })))
    window.confirm = vi.fn(() => true)
    render(<InstalledPage />)
    projectsTab()
    fireEvent.click(within(projectCard('/work/web')).getByRole('button', { name: /web/ }))
    await waitFor(() => expect(count('skills')).toBe('1'))
    const opener = within(document.querySelector('[data-category="skills"]') as HTMLElement).getByRole('button', { name: /Reusable skill files/ })
    await userEvent.click(opener)
    const dialog = await screen.findByRole('dialog', { name: 'web - Skills' })
    fireEvent.click(await within(dialog).findByRole('button', { name: 's1' }))
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }))
    await waitFor(() => expect(disk.has('/work/web/.claude/skills/s1')).toBe(false))
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }))
    await waitFor(() => expect(bridge.callsOf('detect_tools')).toHaveLength(2))
    await waitFor(() => expect(count('skills')).toBe('0'))
    expect(screen.getByRole('button', { name: '← Back' })).toBeInTheDocument()
    expect(JSON.parse(localStorage.getItem(SAVED_PROJECTS_KEY)!)[0].counts.skills).toBe(0)
    expect(opener).toHaveFocus()
  })

  it('a recount that lands after the project was closed is dropped', async () => {
    store([saved('/work/web', 'claude', { hasToolConfig: true, counts: { skills: 7, prompts: 0, commands: 0, plugins: 0 } })])
    let release!: () => void
    const gate = new Promise<void>((r) => (release = r))
    bridge.on('check_path_exists', async ({ path }: { path: string }) => {
      if (path === '/work/web/.claude') await gate
      return disk.has(path)
    })
    render(<InstalledPage />)
    projectsTab()
    fireEvent.click(within(projectCard('/work/web')).getByRole('button', { name: /web/ }))
    fireEvent.click(screen.getByRole('button', { name: '← Back' }))
    await act(async () => release())
    await act(async () => {})
    expect(projectCard('/work/web')).toHaveTextContent('7 items')
  })

  it('a project without the tool folder says which folder, and its open button creates it', async () => {
    store([saved('/work/api', 'claude')])
    render(<InstalledPage />)
    projectsTab()
    fireEvent.click(within(projectCard('/work/api')).getByRole('button', { name: /api/ }))
    expect(screen.getByText('No .claude folder in this project')).toBeInTheDocument()
    fireEvent.click(screen.getByRole('button', { name: 'Open config folder' }))
    await waitFor(() => expect(disk.has('/work/api/.claude')).toBe(true))
    fireEvent.click(screen.getByRole('button', { name: '← Back' }))
    fireEvent.click(within(projectCard('/work/api')).getByRole('button', { name: /api/ }))
    await waitFor(() => expect(count('skills')).toBe('0'))
  })

  it('imports into the project folder a project install writes to, then recounts', async () => {
    useAppStore.setState({ tools: [tool('opencode', 'OpenCode', '.config/opencode', true, 1), ...TOOLS] })
    disk.entries.set(`${H}/.config/opencode/skills/pdf`, null)
    disk.entries.set(`${H}/.config/opencode/skills/pdf/SKILL.md`, 'p')
    disk.entries.set('/work/oc', null)
    disk.entries.set('/work/oc/.config', null)
    disk.entries.set('/work/oc/.config/opencode', null)
    store([saved('/work/oc', 'opencode', { hasToolConfig: true })])
    render(<InstalledPage />)
    projectsTab()
    fireEvent.click(within(projectCard('/work/oc')).getByRole('button', { name: /oc/ }))
    await importOne('pdf')
    expect(disk.has('/work/oc/.config/opencode/skills/pdf/SKILL.md')).toBe(true)
    expect(toast()).toEqual({ message: 'Skills imported successfully', type: 'success' })
    await waitFor(() => expect(count('skills')).toBe('1'))
  })
})

// Detection found these at home in a folder other than the one installs use; in a project the tool's
// folder is still the latter, for the view, its open button and the import alike.
describe.each([
  ['windsurf', 'Windsurf', '.codeium/windsurf', 'rules', '.windsurf'],
  ['kilocode', 'Kilo Code', '.kilo', 'skills', '.kilocode'],
  ['roocode', 'RooCode', '.roocode', 'skills', '.roo'],
])('%s (%s) found at home in %s', (id, name, config, skills, projectFolder) => {
  it(`uses ${projectFolder} in a project`, async () => {
    useAppStore.setState({ tools: [...TOOLS.filter((x) => x.id !== id), tool(id, name, config, true, 1, skills)] })
    disk = fakeDisk(bridge, { [`${H}/${config}/${skills}/lint/SKILL.md`]: 'l', '/work/app': null })
    store([saved('/work/app', id)])
    render(<InstalledPage />)
    fireEvent.click(sidebar().getByRole('button', { name: new RegExp(name) }))
    await waitFor(() => expect(count('skills')).toBe('1'))
    projectsTab()
    fireEvent.click(within(projectCard('/work/app')).getByRole('button', { name: /app/ }))
    expect(screen.getByText(`No ${projectFolder} folder in this project`)).toBeInTheDocument()
    fireEvent.click(screen.getByRole('button', { name: 'Open config folder' }))
    await waitFor(() => expect(bridge.callsOf('open_folder').at(-1)?.args).toEqual({ path: `/work/app/${projectFolder}` }))

    fireEvent.click(screen.getByRole('button', { name: '← Back' }))
    fireEvent.click(within(projectCard('/work/app')).getByRole('button', { name: /app/ }))
    await waitFor(() => expect(document.querySelector('[data-category="skills"]')).not.toBeNull())
    await importOne('lint')
    expect(bridge.callsOf('list_skills_in_dir')[0].args).toEqual({ dirPath: `${H}/${config}/${skills}` })
    expect(disk.has(`/work/app/${projectFolder}/${skills}/lint/SKILL.md`)).toBe(true)
    // Nothing else appeared in the project.
    expect([...disk.entries.keys()].filter((p) => p.startsWith('/work/app/') && !p.startsWith(`/work/app/${projectFolder}/`))).toEqual([
      `/work/app/${projectFolder}`,
    ])
    await waitFor(() => expect(count('skills')).toBe('1'))
  })
})

describe('counts in words', () => {
  it.each([
    ['en', 0, '0 items'],
    ['en', 1, '1 item'],
    ['en', 2, '2 items'],
    ['zh', 0, '0 项'],
    ['zh', 1, '1 项'],
  ])('%s %i → %s', async (language, n, text) => {
    await i18n.changeLanguage(language)
    expect(i18n.t('installed.itemCount', { count: n })).toBe(text)
  })
})
