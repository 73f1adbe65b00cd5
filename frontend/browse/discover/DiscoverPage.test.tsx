import { act, fireEvent, render, screen, within } from '@testing-library/react'
import i18n from '@core/i18n'
import { useAppStore } from '@core/store'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import { getApiBaseUrl } from '@core/api/buildSettings'
import { clearResponseCache } from '@core/cache'
import { createFakeFetch } from '../../test/fakeFetch'
import { DiscoverPage } from './DiscoverPage'
import { deferred, page, resetStore, skill, tool, type Deferred } from './testing/fixtures'

// A timed-out test would leave its act scope open and take the rest of the file with it;
// a loaded machine renders slowly, so allow more than the default.
vi.setConfig({ testTimeout: 20000 })

let bridge: FakeBridge

// Lets every settled promise and due timer run, inside act.
const settle = (ms = 0) => act(async () => {
  await vi.advanceTimersByTimeAsync(ms)
})
const catalogCalls = () => bridge.callsOf('get_catalog').map((c) => c.args as Record<string, unknown>)
const rowNames = () => screen.queryAllByTestId('skill-row').map((r) => within(r).getAllByText(/^Skill /)[0].textContent)
const showing = () => screen.getByTestId('showing-count').textContent
const toast = () => useAppStore.getState().toast

// Answers get_catalog from a table of pages per category, or with a function of the arguments.
function serveCatalog(answer: (args: Record<string, unknown>) => unknown) {
  bridge.on('get_catalog', answer)
}
const pagesOf = (prefix: string, count: number, totalPages: number) => (args: Record<string, unknown>) =>
  page(Array.from({ length: count }, (_, i) => `${prefix}${(args.page as number - 1) * count + i + 1}`), totalPages)

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'log').mockImplementation(() => {})
  await i18n.changeLanguage('en')
  localStorage.clear()
  clearResponseCache()
  resetStore()
  bridge = installFakeBridge()
    .on('detect_tools', [tool('claude'), tool('cursor')])
    .on('plugin:shell|open', null)
    .on('get_kol_list', { kols: [] })
})
afterEach(() => {
  bridge.uninstall()
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('catalog memory', () => {
  it('the first visit asks for page 1 even with a matching remembered pair; a return asks nothing', async () => {
    resetStore({ discoverPage: 3, discoverTotalPages: 4, discoverLastCategory: 'all', discoverLastSortBy: 'popular' })
    serveCatalog(pagesOf('a', 12, 4))
    const first = render(<DiscoverPage />)
    await settle()
    expect(catalogCalls()).toEqual([{ page: 1, limit: 12, sortBy: 'popular' }])
    expect(rowNames()).toHaveLength(12)
    expect(showing()).toBe('Showing 12 skills (page 1 of 4)')
    first.unmount()

    render(<DiscoverPage />)
    await settle()
    expect(catalogCalls()).toHaveLength(1)
    expect(showing()).toBe('Showing 12 skills (page 1 of 4)')
  })

  it('three pages survive a visit to KOL and Load More then asks for page 4', async () => {
    serveCatalog(pagesOf('a', 2, 5))
    render(<DiscoverPage />)
    await settle()
    for (let i = 0; i < 2; i++) {
      fireEvent.click(screen.getByRole('button', { name: /Load More/ }))
      await settle()
    }
    expect(showing()).toBe('Showing 6 skills (page 3 of 5)')
    fireEvent.click(screen.getByRole('button', { name: 'KOL' }))
    await settle()
    expect(bridge.callsOf('get_kol_list')).toHaveLength(1)
    fireEvent.click(screen.getByRole('button', { name: 'All' }))
    await settle()
    expect(catalogCalls().map((c) => c.page)).toEqual([1, 2, 3])
    expect(showing()).toBe('Showing 6 skills (page 3 of 5)')
    fireEvent.click(screen.getByRole('button', { name: /Load More/ }))
    await settle()
    expect(catalogCalls().at(-1)).toEqual({ page: 4, limit: 12, sortBy: 'popular' })
    expect(rowNames().slice(6, 7)).toEqual(['Skill a7'])
  })

  it.each([
    ['the new category answers first', ['testing', 'devops']],
    ['the old category answers last', ['devops', 'testing']],
  ])('two quick category switches end on the last choice: %s', async (_name, order) => {
    const pending: Record<string, Deferred<unknown>[]> = {}
    serveCatalog((args) => {
      const key = String(args.category ?? 'all')
      const d = deferred<unknown>()
      ;(pending[key] ??= []).push(d)
      return d.promise
    })
    render(<DiscoverPage />)
    pending.all[0].resolve(page(['all1']))
    await settle()
    fireEvent.click(screen.getByRole('button', { name: 'DevOps' }))
    fireEvent.click(screen.getByRole('button', { name: 'Testing' }))
    await settle()
    for (const category of order) {
      pending[category].shift()!.resolve(page([`${category}1`]))
      await settle()
    }
    // A reply for a category no longer chosen makes the page ask for the current one again.
    for (const list of Object.values(pending)) for (const d of list) d.resolve(page(['testing2']))
    await settle()
    const state = useAppStore.getState()
    expect(state).toMatchObject({ currentCategory: 'testing', discoverLastCategory: 'testing', isLoading: false })
    expect(state.catalogSkills.every((s) => s.id.startsWith('testing'))).toBe(true)
  })

  it.each([
    ['all', {}],
    ['collections', { type: 'collections' }],
    ['devops', { category: 'devops' }],
  ])('%s asks with %j on every page', async (category, filter) => {
    resetStore({ currentCategory: category, currentSortBy: 'stars' })
    serveCatalog(pagesOf('x', 12, 2))
    render(<DiscoverPage />)
    await settle()
    fireEvent.click(screen.getByRole('button', { name: /Load More/ }))
    await settle()
    expect(catalogCalls()).toEqual([
      { page: 1, limit: 12, sortBy: 'stars', ...filter },
      { page: 2, limit: 12, sortBy: 'stars', ...filter },
    ])
  })

  it.each([
    ['a rejected request', () => Promise.reject('Failed to get catalog: timeout')],
    ['an error body', () => ({ error: 'Internal Server Error' })],
    ['a message body without skills', () => ({ message: 'Service unavailable', statusCode: 503 })],
    ['skills that are not a list', () => ({ skills: 'none' })],
  ])('%s shows the failure toast and keeps the list on view', async (_name, failure) => {
    serveCatalog(() => page(['a1', 'a2'], 3))
    render(<DiscoverPage />)
    await settle()
    serveCatalog(failure)
    fireEvent.click(screen.getByRole('button', { name: 'Security' }))
    await settle()
    expect(toast()).toEqual({ message: 'Failed to load skills catalog', type: 'error' })
    expect(rowNames()).toEqual(['Skill a1', 'Skill a2'])
    expect(useAppStore.getState()).toMatchObject({ discoverLastCategory: 'all', discoverTotalPages: 3, discoverPage: 1, isLoading: false })
    expect(console.error).toHaveBeenCalledWith('Failed to load catalog:', expect.anything())
  })

  it.each([
    ['no page count', {}],
    ['a page count of 0', { pagination: { totalPages: 0 } }],
    ['a single page', { pagination: { totalPages: 1 } }],
  ])('%s shows neither Load More nor the page information', async (_name, extra) => {
    serveCatalog(() => ({ skills: [skill('a1')], ...extra }))
    render(<DiscoverPage />)
    await settle()
    expect(screen.queryByRole('button', { name: /Load More/ })).toBeNull()
    expect(showing()).toBe('Showing 1 skill')
  })

  it('a reply without skills is an empty catalog, not a failure', async () => {
    serveCatalog(() => ({}))
    render(<DiscoverPage />)
    await settle()
    expect(screen.getByText('No skills available')).toBeInTheDocument()
    expect(toast()).toBeNull()
  })

  it('a second press on Load More while a page loads is ignored; a failure keeps the list', async () => {
    serveCatalog(pagesOf('a', 12, 3))
    render(<DiscoverPage />)
    await settle()
    const next = deferred<unknown>()
    serveCatalog(() => next.promise)
    const button = screen.getByRole('button', { name: /Load More/ })
    fireEvent.click(button)
    fireEvent.click(button)
    await settle()
    expect(screen.getByRole('button', { name: /Loading/ })).toBeDisabled()
    next.reject('Failed to get catalog: reset')
    await settle()
    expect(catalogCalls().map((c) => c.page)).toEqual([1, 2])
    expect(toast()).toEqual({ message: 'Failed to load more skills', type: 'error' })
    expect(showing()).toBe('Showing 12 skills (page 1 of 3)')
  })
})

describe('search', () => {
  beforeEach(() => {
    serveCatalog(() => page(['a1', 'a2'], 2))
    bridge.on('search_skills', (args: { query: string }) => [skill(`found-${args.query.trim()}`)])
  })
  const field = () => screen.getByRole('textbox', { name: 'Search' })

  it('typing within 300 ms sends one search with the final text, 300 ms after the last key', async () => {
    render(<DiscoverPage />)
    await settle()
    for (const text of ['p', 'pd', 'pdf']) {
      fireEvent.change(field(), { target: { value: text } })
      await settle(200)
    }
    expect(bridge.callsOf('search_skills')).toHaveLength(0)
    await settle(100)
    expect(bridge.callsOf('search_skills').map((c) => c.args)).toEqual([{ query: 'pdf', limit: 12 }])
    expect(rowNames()).toEqual(['Skill found-pdf'])
    expect(screen.queryByRole('button', { name: 'All' })).toBeNull()
    expect(screen.queryByRole('button', { name: /Load More/ })).toBeNull()
    expect(showing()).toBe('Showing 1 skill')
  })

  it('a blank text asks nothing, keeps the catalog list and hides the bars', async () => {
    resetStore({ currentCategory: 'kol' })
    render(<DiscoverPage />)
    await settle()
    fireEvent.change(field(), { target: { value: '   ' } })
    await settle(1000)
    expect(bridge.callsOf('search_skills')).toHaveLength(0)
    expect(screen.queryByRole('button', { name: 'KOL' })).toBeNull()
    expect(screen.getByText('No skills found')).toBeInTheDocument()
    useAppStore.setState({ catalogSkills: [skill('kept')] })
    await settle()
    expect(rowNames()).toEqual(['Skill kept'])
    fireEvent.click(screen.getByRole('button', { name: /View all results on Vantorel/ }))
    await settle()
    expect(bridge.callsOf('plugin:shell|open').at(-1)!.args).toEqual({ path: `${getApiBaseUrl()}/skills?q=%20%20%20` })
  })

  it('a text set from outside shows in the field and is searched 300 ms after the page opens', async () => {
    resetStore({ searchQuery: 'docker', searchResults: [skill('earlier')] })
    render(<DiscoverPage />)
    expect(field()).toHaveValue('docker')
    expect(rowNames()).toEqual(['Skill earlier'])
    await settle(299)
    expect(bridge.callsOf('search_skills')).toHaveLength(0)
    await settle(1)
    expect(rowNames()).toEqual(['Skill found-docker'])
    expect(catalogCalls()).toHaveLength(0)
  })

  it('a failed search shows its toast and keeps the earlier results', async () => {
    resetStore({ searchQuery: 'pdf', searchResults: [skill('earlier')] })
    bridge.on('search_skills', () => Promise.reject('Failed to search skills: reset'))
    render(<DiscoverPage />)
    await settle(300)
    expect(toast()).toEqual({ message: 'Search failed. Please try again.', type: 'error' })
    expect(rowNames()).toEqual(['Skill earlier'])
    expect(useAppStore.getState().isLoading).toBe(false)
  })

  it('a reply for a text the user has since changed is not shown', async () => {
    const slow = deferred<unknown>()
    bridge.on('search_skills', (args: { query: string }) => (args.query === 'old' ? slow.promise : [skill('new')]))
    render(<DiscoverPage />)
    fireEvent.change(field(), { target: { value: 'old' } })
    await settle(300)
    fireEvent.change(field(), { target: { value: 'new' } })
    await settle(300)
    slow.resolve([skill('old')])
    await settle()
    expect(rowNames()).toEqual(['Skill new'])
  })
})

describe('views and selection', () => {
  beforeEach(() => serveCatalog(() => page(['a1', 'a2', 'a3'], 1)))

  it('list rows show rating, stars and category; grid shows cards', async () => {
    serveCatalog(() => ({
      skills: [skill('a1', { simple_rating: 'S', github_stars: 12345 }), skill('a2', { simple_rating: 'C', github_stars: 0 }), skill('a3', { simple_rating: null })],
    }))
    render(<DiscoverPage />)
    await settle()
    const rows = screen.getAllByTestId('skill-row')
    expect(within(rows[0]).getByText('S')).toHaveClass('rating-s')
    expect(within(rows[0]).getByTestId('stars')).toHaveTextContent('12,345')
    expect(within(rows[1]).getByText('C')).toHaveClass('rating-b')
    expect(within(rows[1]).queryByTestId('stars')).toBeNull()
    expect(within(rows[0]).getByText('by ann')).toBeInTheDocument()
    fireEvent.click(screen.getByRole('button', { name: 'Grid view' }))
    expect(screen.getAllByTestId('skill-card')).toHaveLength(3)
    expect(screen.queryAllByTestId('skill-row')).toHaveLength(0)
  })

  it.each(['List view', 'Grid view'])('a reply of 2,000 skills: the count says all, the %s draws only a screenful', async (view) => {
    serveCatalog(() => page(Array.from({ length: 2000 }, (_, i) => `b${i + 1}`), 1))
    render(<DiscoverPage />)
    await settle()
    fireEvent.click(screen.getByRole('button', { name: view }))
    expect(showing()).toBe('Showing 2,000 skills')
    const drawn = screen.queryAllByTestId(view === 'List view' ? 'skill-row' : 'skill-card')
    expect(drawn.length).toBeGreaterThan(0)
    expect(drawn.length).toBeLessThan(100)
  })

  it('selection mode toggles rows, keeps them across categories and ends with the toggle', async () => {
    render(<DiscoverPage />)
    await settle()
    const toggle = screen.getByRole('button', { name: /Select/ })
    expect(toggle).toHaveAttribute('title', 'Enter selection mode')
    fireEvent.click(toggle)
    expect(toggle).toHaveAttribute('title', 'Exit selection mode')
    fireEvent.click(screen.getAllByTestId('skill-row')[2])
    fireEvent.click(screen.getAllByTestId('skill-row')[0])
    expect(useAppStore.getState().selectedSkillIds).toEqual(['a3', 'a1'])
    const rows = screen.getAllByRole('checkbox')
    expect(rows.map((r) => r.getAttribute('aria-checked'))).toEqual(['true', 'false', 'true'])
    expect(rows[0]).toHaveAccessibleName(within(rows[0]).getByTestId('skill-name').textContent!)
    expect(screen.queryByRole('button', { name: 'Install' })).toBeNull()
    serveCatalog(() => page(['d1'], 1))
    fireEvent.click(screen.getByRole('button', { name: 'DevOps' }))
    await settle()
    expect(useAppStore.getState().selectedSkillIds).toEqual(['a3', 'a1'])
    fireEvent.click(toggle)
    expect(useAppStore.getState()).toMatchObject({ selectionMode: false, selectedSkillIds: [] })
  })
})

describe('installing one skill', () => {
  beforeEach(() => {
    serveCatalog(() => page(['a1', 'a2'], 1))
    bridge.on('install_skill', ['/h/.claude/skills/x/SKILL.md'])
    useAppStore.setState({ tools: [tool('claude'), tool('cursor'), tool('zed', false)], selectedToolIds: ['cursor'] })
  })
  const openFor = async (index: number) => {
    render(<DiscoverPage />)
    await settle()
    fireEvent.click(screen.getAllByRole('button', { name: 'Install' })[index])
    return screen.getByRole('dialog', { name: 'INSTALL SKILL' })
  }

  it('selects every installed tool, installs, reports the tool count and detects the tools again', async () => {
    const dialog = await openFor(1)
    expect(useAppStore.getState().selectedToolIds).toEqual(['claude', 'cursor'])
    expect(within(dialog).getByText('Skill a2')).toBeInTheDocument()
    fireEvent.click(within(dialog).getByRole('button', { name: 'Install' }))
    await settle()
    expect(bridge.callsOf('install_skill')[0].args).toEqual({ skillContent: '# a2', skillName: 'skill-a2', toolIds: ['claude', 'cursor'] })
    expect(toast()).toEqual({ message: 'Installed "Skill a2" to 2 tools', type: 'success' })
    expect(bridge.callsOf('detect_tools')).toHaveLength(1)
    expect(screen.queryByRole('dialog')).toBeNull()
  })

  it('a project install without a folder warns and installs nothing', async () => {
    useAppStore.setState({ installTarget: 'project', projectPath: null })
    const dialog = await openFor(0)
    fireEvent.click(within(dialog).getByRole('button', { name: 'Install' }))
    await settle()
    expect(toast()).toEqual({ message: 'Please select a project folder first', type: 'warning' })
    expect(bridge.callsOf('install_skill')).toHaveLength(0)
    expect(screen.getByRole('dialog')).toBeInTheDocument()
  })

  it('a failed install shows the fixed text with the reason, keeps the dialog and does not detect again', async () => {
    bridge.on('install_skill', () => Promise.reject('Failed to write skill file: disk full'))
    const dialog = await openFor(0)
    fireEvent.click(within(dialog).getByRole('button', { name: 'Install' }))
    await settle()
    expect(toast()).toEqual({ message: 'Installation failed. Please try again. (Failed to write skill file: disk full)', type: 'error' })
    expect(screen.getByRole('dialog')).toBeInTheDocument()
    expect(bridge.callsOf('detect_tools')).toHaveLength(0)
  })

  it('with no tool selected the install button is disabled; with none installed the selection stays', async () => {
    useAppStore.setState({ tools: [tool('zed', false)], selectedToolIds: [] })
    const dialog = await openFor(0)
    expect(within(dialog).getByText('No AI coding tools detected')).toBeInTheDocument()
    expect(within(dialog).getByRole('button', { name: 'Install' })).toBeDisabled()
    expect(useAppStore.getState().selectedToolIds).toEqual([])
  })

  it('a GitHub reply that stalls ends the install 30 s on, with its reason', async () => {
    vi.stubGlobal('fetch', createFakeFetch().on('GET', /\/contents\//, () => new Promise<Response>(() => {})).fetch)
    serveCatalog(() => ({ skills: [skill('a1', { repo_url: 'https://github.com/o/r', skill_path: 's' })], pagination: { totalPages: 1 } }))
    try {
      render(<DiscoverPage />)
      await settle()
      fireEvent.click(screen.getByRole('button', { name: 'Install' }))
      fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Install' }))
      await settle(30_000)
      expect(toast()).toEqual({ message: 'Installation failed. Please try again. (GitHub sent nothing for 30 seconds)', type: 'error' })
      expect(within(screen.getByRole('dialog')).getByRole('button', { name: 'Install' })).toBeEnabled()
    } finally {
      vi.unstubAllGlobals()
    }
  })

  // Each way of leaving an install that runs; none of them stops it.
  const leaveInstall: [string, (view: ReturnType<typeof render>) => void][] = [
    ['Cancel', () => fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Cancel' }))],
    ['the close button', () => fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Close' }))],
    ['Escape', () => fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' })],
    ['a click on the backdrop', () => fireEvent.click(screen.getByTestId('modal-backdrop'))],
    ['leaving the page', (view) => view.unmount()],
  ]

  it.each(leaveInstall)('%s during a GitHub fetch does not stop it: the card shows it installing, its stall time-out ends it with its toast', async (leave, leaveBy) => {
    let aborted = false
    const fake = createFakeFetch().on('GET', /\/contents\//, () => new Promise<Response>(() => {}))
    vi.stubGlobal('fetch', (url: RequestInfo | URL, init?: RequestInit) => {
      init?.signal?.addEventListener('abort', () => (aborted = true))
      return fake.fetch(url, init)
    })
    serveCatalog(() => ({ skills: [skill('a1', { repo_url: 'https://github.com/o/r', skill_path: 's' }), skill('a2')], pagination: { totalPages: 1 } }))
    try {
      const view = render(<DiscoverPage />)
      await settle()
      fireEvent.click(screen.getByRole('button', { name: 'Grid view' }))
      fireEvent.click(screen.getAllByRole('button', { name: 'Install' })[0])
      fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Install' }))
      await settle()
      leaveBy(view)
      await settle()
      expect(screen.queryByRole('dialog')).toBeNull()
      expect(aborted).toBe(false)
      if (leave !== 'leaving the page') {
        expect(within(screen.getAllByTestId('skill-card')[0]).getByRole('button', { name: /Installing/ })).toBeDisabled()
      }
      await settle(29_999)
      expect(toast()).toBeNull()
      await settle(1)
      expect(aborted).toBe(true)
      expect(toast()).toEqual({ message: 'Installation failed. Please try again. (GitHub sent nothing for 30 seconds)', type: 'error' })
      if (leave === 'leaving the page') return
      // The install state is released: the next install runs.
      expect(within(screen.getAllByTestId('skill-card')[0]).getByRole('button', { name: 'Install' })).toBeEnabled()
      fireEvent.click(screen.getAllByRole('button', { name: 'Install' })[1])
      fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Install' }))
      await settle()
      expect(bridge.callsOf('install_skill').map((c) => (c.args as { skillName: string }).skillName)).toEqual(['skill-a2'])
      expect(toast()?.type).toBe('success')
    } finally {
      vi.unstubAllGlobals()
    }
  })

  it('closed while the files are written, the install finishes and reports; the card shows it installing until then', async () => {
    const pending = deferred<unknown>()
    bridge.on('install_skill', () => pending.promise)
    render(<DiscoverPage />)
    await settle()
    fireEvent.click(screen.getByRole('button', { name: 'Grid view' }))
    fireEvent.click(screen.getAllByRole('button', { name: 'Install' })[0])
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Install' }))
    await settle()
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Cancel' }))
    await settle()
    expect(within(screen.getAllByTestId('skill-card')[0]).getByRole('button', { name: /Installing/ })).toBeDisabled()
    // A dialog opened meanwhile waits for the install and is not closed by its end.
    fireEvent.click(within(screen.getAllByTestId('skill-card')[1]).getByRole('button', { name: 'Install' }))
    expect(within(screen.getByRole('dialog')).getByRole('button', { name: 'Installing...' })).toBeDisabled()
    pending.resolve(['/x'])
    await settle()
    expect(bridge.callsOf('install_skill')).toHaveLength(1)
    expect(toast()?.type).toBe('success')
    expect(within(screen.getAllByTestId('skill-card')[0]).getByRole('button', { name: 'Install' })).toBeEnabled()
    expect(within(screen.getByRole('dialog')).getByRole('button', { name: 'Install' })).toBeEnabled()
  })
})

describe('authors', () => {
  const kols = [
    { id: 'k1', githubUsername: 'mira', displayName: 'Mira Chen', avatarUrl: '', bio: '', githubFollowers: 18400, skillCount: 1 },
    { id: 'k2', githubUsername: 'tobias', displayName: 'Tobias Wolf', avatarUrl: 'https://x/t.svg', bio: 'Platform engineer.', githubFollowers: 9600, skillCount: 2 },
  ]
  beforeEach(() => {
    vi.useRealTimers()
    resetStore({ currentCategory: 'kol', tools: [tool('claude')], selectedToolIds: [] })
    bridge
      .on('get_kol_list', { kols })
      .on('get_kol_detail', { user: { stats: { totalStars: 7 } }, skills: [skill('m1')], pagination: { total: 1, hasMore: false } })
  })

  it('lists the authors and picks one; its install action opens the page install dialog', async () => {
    render(<DiscoverPage />)
    const cards = await screen.findAllByTestId('kol-card')
    expect(bridge.callsOf('get_kol_list')[0].args).toEqual({ limit: 20, offset: 0, sort: 'followers' })
    expect(catalogCalls()).toHaveLength(0)
    expect(within(cards[0]).getByTestId('avatar-placeholder')).toBeInTheDocument()
    expect(within(cards[0]).getByText('1 skill')).toBeInTheDocument()
    expect(within(cards[1]).getByText('Platform engineer.')).toBeInTheDocument()
    expect(within(cards[1]).getByText('2 skills')).toBeInTheDocument()
    expect(screen.getByText('Showing 2 KOLs')).toBeInTheDocument()

    fireEvent.click(cards[1])
    const author = await screen.findByRole('dialog', { name: 'Tobias Wolf' })
    fireEvent.click(await within(author).findByRole('button', { name: 'Install' }))
    expect(screen.queryByRole('dialog', { name: 'Tobias Wolf' })).toBeNull()
    expect(screen.getByRole('dialog', { name: 'INSTALL SKILL' })).toHaveTextContent('Skill m1')
    expect(useAppStore.getState().selectedToolIds).toEqual(['claude'])
  })

  it('a failed author list shows its toast', async () => {
    bridge.on('get_kol_list', () => Promise.reject('Failed to get KOL list: refused'))
    render(<DiscoverPage />)
    expect(await screen.findByText('No KOLs found')).toBeInTheDocument()
    expect(toast()).toEqual({ message: 'Failed to load KOL list', type: 'error' })
  })

  it('the batch dialog appears with a selection and receives the list on view', async () => {
    resetStore({ selectionMode: true })
    serveCatalog(() => page(['a1', 'a2']))
    render(<DiscoverPage />)
    fireEvent.click((await screen.findAllByTestId('skill-row'))[1])
    const bar = await screen.findByTestId('batch-bar')
    expect(bar).toHaveTextContent('1 selected')
    fireEvent.click(within(bar).getByRole('button', { name: 'Cancel' }))
    expect(useAppStore.getState()).toMatchObject({ selectionMode: false, selectedSkillIds: [] })
    expect(screen.queryByTestId('batch-bar')).toBeNull()
  })
})

describe('skill detail', () => {
  beforeEach(() => {
    vi.useRealTimers()
    serveCatalog(() => page(['a1', 'a2']))
    bridge.on('get_skill_detail', (args: { slug: string }) => ({ skill: skill(args.slug.replace('skill-', '')) }))
  })

  it('a row opens the detail dialog, its close forgets the skill; in selection mode a row only selects', async () => {
    render(<DiscoverPage />)
    fireEvent.click((await screen.findAllByTestId('skill-row'))[1])
    const detail = await screen.findByTestId('skill-detail')
    expect(within(detail).getByRole('heading', { name: 'Skill a2' })).toBeInTheDocument()
    fireEvent.click(within(detail).getAllByRole('button', { name: 'Close' })[0])
    await vi.waitFor(() => expect(screen.queryByTestId('skill-detail')).toBeNull())

    fireEvent.click(screen.getByRole('button', { name: /Select/ }))
    fireEvent.click(screen.getAllByTestId('skill-row')[0])
    expect(useAppStore.getState().selectedSkillIds).toEqual(['a1'])
    expect(screen.queryByTestId('skill-detail')).toBeNull()
  })

  it("a card's view action in the author dialog closes it and opens the detail", async () => {
    resetStore({ currentCategory: 'kol' })
    bridge
      .on('get_kol_list', { kols: [{ id: 'k1', githubUsername: 'mira', displayName: 'Mira Chen', avatarUrl: '', bio: '', githubFollowers: 1, skillCount: 1 }] })
      .on('get_kol_detail', { user: { stats: { totalStars: 0 } }, skills: [skill('m1')], pagination: { total: 1, hasMore: false } })
    render(<DiscoverPage />)
    fireEvent.click(await screen.findByTestId('kol-card'))
    const author = await screen.findByRole('dialog', { name: 'Mira Chen' })
    fireEvent.click(await within(author).findByTestId('skill-card'))
    const detail = await screen.findByTestId('skill-detail')
    expect(within(detail).getByRole('heading', { name: 'Skill m1' })).toBeInTheDocument()
    expect(screen.queryByRole('dialog', { name: 'Mira Chen' })).toBeNull()
  })
})

describe('replies and languages', () => {
  it.each([
    ['author list', 'kol', 'get_kol_list', { kols: [] }, 'Failed to load KOL list'],
    ['catalog', 'all', 'get_catalog', page(['a1']), 'Failed to load skills catalog'],
  ])('an error reply of the %s is not kept: the next visit asks again', async (_, category, command, good, message) => {
    resetStore({ currentCategory: category })
    bridge.on(command, { error: 'Internal Server Error' })
    const first = render(<DiscoverPage />)
    await settle()
    expect(toast()).toEqual({ message, type: 'error' })
    first.unmount()
    useAppStore.setState({ toast: null })

    bridge.on(command, good)
    render(<DiscoverPage />)
    await settle()
    expect(bridge.callsOf(command)).toHaveLength(2)
    expect(toast()).toBeNull()
  })

  it.each([
    ['en', { description_zh: '中文说明' }, 'About d1'],
    ['zh', { description_zh: '中文说明' }, '中文说明'],
    ['zh', { description_zh: '' }, 'About d1'],
  ])('in %s a list row shows the right description (%#)', async (lang, extra, shown) => {
    await i18n.changeLanguage(lang)
    serveCatalog(() => ({ skills: [skill('d1', extra)], pagination: {} }))
    render(<DiscoverPage />)
    await settle()
    expect(within(screen.getByTestId('skill-row')).getByText(shown)).toBeInTheDocument()
  })
})
