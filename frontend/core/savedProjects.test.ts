import {
  SAVED_PROJECTS_KEY,
  parseSavedProjects,
  projectName,
  readSavedProjects,
  savedProjectsOfTool,
  useSavedProjects,
  zeroCounts,
  type SavedProject,
} from './savedProjects'

const entry = (path: string, toolId = 'claude', extra: Partial<SavedProject> = {}): SavedProject => ({
  path,
  name: projectName(path),
  toolId,
  hasToolConfig: false,
  counts: zeroCounts(),
  ...extra,
})

beforeEach(() => {
  localStorage.clear()
  useSavedProjects.setState({ projects: [] })
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => vi.restoreAllMocks())

describe('projectName', () => {
  it.each([
    ['/work/web', 'web'],
    ['/work/web/', '/work/web/'],
    ['C:\\work\\web', 'web'],
    ['web', 'web'],
  ])('%s gives %s', (path, name) => expect(projectName(path)).toBe(name))
})

describe('reading the stored list', () => {
  it.each([null, ''])('no value (%j) is an empty list without a complaint', (text) => {
    expect(parseSavedProjects(text)).toEqual([])
    expect(console.error).not.toHaveBeenCalled()
  })

  it.each(['{not json', '{"path":"/a"}', '42'])('unreadable text %j gives an empty list and is logged', (text) => {
    expect(parseSavedProjects(text)).toEqual([])
    expect(console.error).toHaveBeenCalledWith('Failed to parse projects:', expect.anything())
  })

  it('drops malformed entries and repeats, rebuilds what a recount refills', () => {
    const text = JSON.stringify([
      { path: '/a', name: 'a', toolId: 'claude', hasToolConfig: true, counts: { skills: 2, prompts: 1, commands: 0, plugins: 3 } },
      null,
      'text',
      [],
      { name: 'no path', toolId: 'claude' },
      { path: '/b', name: 'b' },
      { path: '', toolId: 'claude' },
      { path: 7, toolId: 'claude' },
      { path: '/a', name: 'again', toolId: 'claude', hasToolConfig: false, counts: {} },
      { path: '/c/', toolId: 'cursor', hasToolConfig: true, counts: { skills: -1, prompts: 1.5, commands: '2' } },
      { path: '/d', toolId: 'codex', hasToolConfig: 'yes', counts: { skills: 4 } },
    ])
    expect(parseSavedProjects(text)).toEqual([
      { path: '/a', name: 'a', toolId: 'claude', hasToolConfig: true, counts: { skills: 2, prompts: 1, commands: 0, plugins: 3 } },
      { path: '/c/', name: '/c/', toolId: 'cursor', hasToolConfig: true, counts: zeroCounts() },
      { path: '/d', name: 'd', toolId: 'codex', hasToolConfig: false, counts: zeroCounts() },
    ])
  })

  it('readSavedProjects reads what the page wrote; a tool sees its own entries in order', () => {
    useSavedProjects.getState().append(entry('/a'))
    useSavedProjects.getState().append(entry('/b', 'cursor'))
    useSavedProjects.getState().append(entry('/c'))
    const list = readSavedProjects()
    expect(savedProjectsOfTool(list, 'claude').map((p) => p.path)).toEqual(['/a', '/c'])
  })
})

describe('changes to the list', () => {
  const store = () => useSavedProjects.getState()

  it('writes compactly with a fixed key order', () => {
    store().append(entry('/w', 'claude', { counts: { plugins: 4, skills: 1, commands: 3, prompts: 2 } as never, hasToolConfig: true }))
    expect(localStorage.getItem(SAVED_PROJECTS_KEY)).toBe(
      '[{"path":"/w","name":"w","toolId":"claude","hasToolConfig":true,"counts":{"skills":1,"prompts":2,"commands":3,"plugins":4}}]',
    )
  })

  it('identifies an entry by exact path and tool', () => {
    expect(store().append(entry('/w'))).toBe('added')
    expect(store().append(entry('/w'))).toBe('duplicate')
    expect(store().append(entry('/w', 'cursor'))).toBe('added')
    expect(store().append(entry('/w/'))).toBe('added')
    expect(store().projects.map((p) => `${p.path}:${p.toolId}`)).toEqual(['/w:claude', '/w:cursor', '/w/:claude'])
  })

  it('updates in place, ignores a removed entry, and stores an empty array when the last goes', () => {
    for (const p of ['/a', '/b', '/c']) store().append(entry(p))
    store().updateCounts('/b', 'claude', { skills: 5, prompts: 0, commands: 0, plugins: 0 }, true)
    expect(store().projects.map((p) => [p.path, p.counts.skills])).toEqual([['/a', 0], ['/b', 5], ['/c', 0]])
    store().remove('/b', 'claude')
    const before = localStorage.getItem(SAVED_PROJECTS_KEY)
    store().updateCounts('/b', 'claude', { skills: 9, prompts: 0, commands: 0, plugins: 0 }, true)
    expect(localStorage.getItem(SAVED_PROJECTS_KEY)).toBe(before)
    store().remove('/a', 'claude')
    store().remove('/c', 'claude')
    expect(localStorage.getItem(SAVED_PROJECTS_KEY)).toBe('[]')
  })

  it('a refused write throws and leaves the held list as it was', () => {
    store().append(entry('/a'))
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota')
    })
    expect(() => store().append(entry('/b'))).toThrow('quota')
    expect(store().projects.map((p) => p.path)).toEqual(['/a'])
  })

  it('load replaces the held list with the stored one, and bad text is overwritten by the next save', () => {
    localStorage.setItem(SAVED_PROJECTS_KEY, 'garbage')
    store().load()
    expect(store().projects).toEqual([])
    expect(localStorage.getItem(SAVED_PROJECTS_KEY)).toBe('garbage')
    store().append(entry('/a'))
    expect(JSON.parse(localStorage.getItem(SAVED_PROJECTS_KEY)!)).toHaveLength(1)
  })
})
