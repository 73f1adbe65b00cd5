import type { AppState } from './store'
import type { ToolInfo } from './types'

// Each test loads a fresh store over whatever local storage holds at that moment.
async function freshStore(stored?: unknown) {
  localStorage.clear()
  document.documentElement.className = ''
  if (stored !== undefined) {
    localStorage.setItem('vantorel-desktop-storage', typeof stored === 'string' ? stored : JSON.stringify(stored))
  }
  vi.resetModules()
  return (await import('./store')).useAppStore
}

const storedValue = () => JSON.parse(localStorage.getItem('vantorel-desktop-storage') ?? 'null')

const tool = (id: string, installed: boolean): ToolInfo => ({
  id,
  name: id,
  installed,
  config_path: `/h/.${id}`,
  skills_path: `/h/.${id}/skills`,
  skills_count: 0,
})

afterEach(() => vi.restoreAllMocks())

describe('defaults', () => {
  it('a first start is dark, signed out, personal, all/popular, page 1 of 1, lists empty', async () => {
    const s = (await freshStore()).getState()
    expect(s).toMatchObject({
      theme: 'dark',
      isAuthenticated: false,
      user: null,
      accessToken: null,
      installTarget: 'personal',
      currentCategory: 'all',
      currentSortBy: 'popular',
      discoverPage: 1,
      discoverTotalPages: 1,
      favorites: [],
      collections: [],
      tools: [],
      selectedToolIds: [],
      catalogSkills: [],
      toast: null,
    })
    expect(document.documentElement.classList.contains('dark')).toBe(true)
  })
})

describe('loading the stored value', () => {
  it('restores a stored light theme and leaves the rest at defaults', async () => {
    const s = (await freshStore({ state: { theme: 'light' }, version: 0 })).getState()
    expect(s.theme).toBe('light')
    expect(s.currentSortBy).toBe('popular')
    expect(document.documentElement.classList.contains('dark')).toBe(false)
  })

  it.each([
    ['another version', { state: { theme: 'light' }, version: 1 }],
    ['text that is not JSON', '{nope'],
    ['a state that is not an object', { state: 'light', version: 0 }],
  ])('ignores %s and starts dark', async (_name, stored) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const s = (await freshStore(stored)).getState()
    expect(s.theme).toBe('dark')
    expect(document.documentElement.classList.contains('dark')).toBe(true)
  })

  it('leaves out every stored field of the wrong shape, so an older run cannot fault this start', async () => {
    const skill = { id: 'sk-1', name: 'PDF', slug: 'pdf', description: '', author: 'a', category: 'c', repo_url: '', simple_score: null, simple_rating: null }
    const s = (
      await freshStore({
        state: {
          theme: { dark: true },
          isAuthenticated: 'yes',
          user: { name: { first: 'Ada' }, github_username: 'ada', avatar_url: 3 },
          tokenExpiresAt: 'soon',
          favorites: [{ id: 'f1', skill_id: 'sk-1', skill }, { id: 'f2', skill: 'pdf' }],
          collections: { c1: {} },
          selectedToolIds: ['cursor', 5, null],
          currentCategory: ['all'],
          currentSortBy: 7,
          discoverPage: '3',
          discoverTotalPages: -1,
          discoverLastCategory: null,
          discoverLastSortBy: { by: 'stars' },
          installTarget: 'everywhere',
          projectPath: 12,
        },
        version: 0,
      })
    ).getState()
    expect(s).toMatchObject({
      theme: 'dark',
      isAuthenticated: false,
      user: { github_username: 'ada' },
      tokenExpiresAt: null,
      favorites: [{ id: 'f1', skill_id: 'sk-1', skill }],
      collections: [],
      selectedToolIds: ['cursor'],
      currentCategory: 'all',
      currentSortBy: 'popular',
      discoverPage: 1,
      discoverTotalPages: 1,
      discoverLastCategory: 'all',
      discoverLastSortBy: 'popular',
      installTarget: 'personal',
      projectPath: null,
    } satisfies Partial<AppState>)
    expect(s.user).toEqual({ github_username: 'ada' })
    // What was read back is what is stored now.
    expect(storedValue().state.user).toEqual({ github_username: 'ada' })
  })

  it('reads a stored user that is not a record as signed-out data', async () => {
    const s = (await freshStore({ state: { isAuthenticated: true, user: ['Ada'] }, version: 0 })).getState()
    expect(s.user).toBeNull()
  })

  it('takes only persisted fields from the stored value', async () => {
    const s = (await freshStore({ state: { discoverPage: 3, tools: [tool('x', true)], searchQuery: 'q' }, version: 0 })).getState()
    expect(s.discoverPage).toBe(3)
    expect(s.tools).toEqual([])
    expect(s.searchQuery).toBe('')
  })
})

describe('writing the stored value', () => {
  it('writes the persisted subset, in order, without the tokens, after every change', async () => {
    const store = await freshStore()
    store.getState().login({ name: 'Ann' }, { accessToken: 'A', refreshToken: 'R', expiresAt: 99 })
    const value = storedValue()
    expect(value.version).toBe(0)
    expect(Object.keys(value.state)).toEqual([
      'theme',
      'isAuthenticated',
      'user',
      'tokenExpiresAt',
      'favorites',
      'collections',
      'selectedToolIds',
      'currentCategory',
      'currentSortBy',
      'discoverPage',
      'discoverTotalPages',
      'discoverLastCategory',
      'discoverLastSortBy',
      'installTarget',
      'projectPath',
    ])
    expect(JSON.stringify(value)).not.toMatch(/"A"|"R"/)
    store.getState().setSearchQuery('x')
    expect(storedValue().state.isAuthenticated).toBe(true)
  })

  it('writes the loaded value back at start, then only when the persisted value changes', async () => {
    const store = await freshStore({ state: { theme: 'light' }, version: 0 })
    expect(storedValue().state).toMatchObject({ theme: 'light', currentSortBy: 'popular' })
    const setItem = vi.spyOn(Storage.prototype, 'setItem')
    store.getState().setTheme('light')
    store.getState().setSearchQuery('q')
    store.getState().setIsLoading(true)
    expect(setItem).not.toHaveBeenCalled()
    store.getState().setDiscoverPage(2)
    expect(setItem).toHaveBeenCalledTimes(1)
    expect(storedValue().state.discoverPage).toBe(2)
  })

  it('keeps working in memory when local storage refuses writes', async () => {
    const store = await freshStore()
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError')
    })
    store.getState().setTheme('light')
    expect(store.getState().theme).toBe('light')
  })
})

describe('actions', () => {
  let store: Awaited<ReturnType<typeof freshStore>>
  beforeEach(async () => {
    store = await freshStore()
  })
  const state = () => store.getState()

  it('setTheme moves the dark class', () => {
    state().setTheme('light')
    expect(document.documentElement.classList.contains('dark')).toBe(false)
    state().setTheme('dark')
    expect(document.documentElement.classList.contains('dark')).toBe(true)
  })

  it('toggleToolSelection appends at the end and toggling twice restores', () => {
    state().toggleToolSelection('a')
    state().toggleToolSelection('b')
    state().toggleToolSelection('c')
    state().toggleToolSelection('b')
    expect(state().selectedToolIds).toEqual(['a', 'c'])
    state().toggleToolSelection('b')
    expect(state().selectedToolIds).toEqual(['a', 'c', 'b'])
  })

  it.each([
    ['no tool installed', [tool('a', false), tool('b', false)], []],
    ['installed ones in tool order', [tool('b', true), tool('a', false), tool('c', true)], ['b', 'c']],
  ])('selectAllTools with %s', (_name, tools, ids) => {
    state().setTools(tools)
    state().selectAllTools()
    expect(state().selectedToolIds).toEqual(ids)
  })

  it.each([true, false])('setSelectionMode(%s) empties the selection', (on) => {
    state().toggleSkillSelection('s1')
    state().setSelectionMode(on)
    expect(state().selectedSkillIds).toEqual([])
    expect(state().selectionMode).toBe(on)
  })

  it('setDiscoverListing replaces the five paging fields at once', () => {
    const seen: number[] = []
    const unsubscribe = store.subscribe((s) => seen.push(s.discoverPage))
    const skills = [{ id: 'a' }, { id: 'b' }] as never[]
    state().setDiscoverListing({ skills, page: 2, totalPages: 5, category: 'devops', sortBy: 'stars' })
    unsubscribe()
    expect(seen).toEqual([2])
    expect(state()).toMatchObject({
      catalogSkills: skills,
      discoverPage: 2,
      discoverTotalPages: 5,
      discoverLastCategory: 'devops',
      discoverLastSortBy: 'stars',
    })
  })

  it('checks the server records it is given: a bad field is dropped, an unreadable entry left out', () => {
    const skill = { id: 'sk-1', name: 'PDF', slug: 'pdf', description: '', author: 'a', category: 'c', repo_url: '', simple_score: null, simple_rating: null }
    state().login({ name: { first: 'Ada' } as never, github_username: 'ada' }, { accessToken: 'A', refreshToken: 'R', expiresAt: 1 })
    state().setFavorites([{ id: 'f1', skill_id: 'sk-1', skill }, { id: 'f2', skill_id: 's', skill: 'pdf' as never }])
    state().setCollections([{ id: 'c1', name: 5 as never, description: '', skills: [skill, null as never] }])
    state().setSearchResults([skill, { name: 'no id' } as never])
    state().setCatalogSkills([{ ...skill, tags: 'pdf' as never }])
    expect(state()).toMatchObject({
      user: { github_username: 'ada' },
      favorites: [{ id: 'f1' }],
      collections: [{ id: 'c1', name: '', skills: [skill] }],
      searchResults: [skill],
      catalogSkills: [{ ...skill, tags: [] }],
    })
    expect(state().user).toEqual({ github_username: 'ada' })
    expect(state().favorites).toHaveLength(1)
  })

  it('clearSkillSelection also leaves selection mode', () => {
    state().setSelectionMode(true)
    state().selectAllSkills(['a', 'b'])
    state().clearSkillSelection()
    expect(state()).toMatchObject({ selectedSkillIds: [], selectionMode: false })
  })

  it('updateTokens keeps the refresh token; logout keeps preferences and the discover memory', () => {
    state().setTheme('light')
    state().toggleToolSelection('cursor')
    state().setInstallTarget('project')
    state().setProjectPath('/p')
    state().setCurrentCategory('data')
    state().setDiscoverPage(4)
    state().login({ name: 'Ann' }, { accessToken: 'A', refreshToken: 'R', expiresAt: 1 })
    state().setFavorites([{ id: 'f', skill_id: 's', skill: {} as never }])
    state().updateTokens('A2', 2)
    expect(state()).toMatchObject({ accessToken: 'A2', refreshToken: 'R', tokenExpiresAt: 2 })
    state().logout()
    expect(state()).toMatchObject({
      isAuthenticated: false,
      user: null,
      accessToken: null,
      refreshToken: null,
      tokenExpiresAt: null,
      favorites: [],
      collections: [],
      theme: 'light',
      selectedToolIds: ['cursor'],
      installTarget: 'project',
      projectPath: '/p',
      currentCategory: 'data',
      discoverPage: 4,
    } satisfies Partial<AppState>)
  })

  it('showToast defaults to success, carries options, and replaces the toast on screen', () => {
    state().showToast('Saved')
    expect(state().toast).toEqual({ message: 'Saved', type: 'success' })
    const onAction = () => {}
    state().showToast('Gone', 'warning', { actionLabel: 'Undo', onAction, duration: 6000 })
    expect(state().toast).toEqual({ message: 'Gone', type: 'warning', actionLabel: 'Undo', onAction, duration: 6000 })
    state().hideToast()
    expect(state().toast).toBeNull()
  })
})
