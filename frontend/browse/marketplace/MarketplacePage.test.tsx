import { act, fireEvent, render, screen, waitFor, within, configure } from '@testing-library/react'
import i18n from '../../core/i18n'
import { useAppStore } from '../../core/store'
import { installFakeBridge, type FakeBridge } from '../../core/testing/fakeBridge'
import type { ToolInfo } from '../../core/types'
import { MarketplacePage } from './MarketplacePage'

// Each test walks through several renders of a whole dialog; a loaded machine needs the room.
vi.setConfig({ testTimeout: 30_000 })
configure({ asyncUtilTimeout: 15_000 })

// The tokens are read back from the host at start; a test may hold that back.
let tokensRead: Promise<void> = Promise.resolve()
vi.mock('../../core/tokenVault', () => ({ whenTokensReady: () => tokensRead }))

const entry = (i: number, over: Record<string, unknown> = {}) => ({
  id: `p${i}`,
  slug: `skill-${i}`,
  name: `Skill ${i}`,
  description: `About ${i}`,
  category: 'testing',
  ...over,
})

type Reply = { status?: number; body: unknown }
let answer: (url: URL) => Reply
let requests: URL[]
let bridge: FakeBridge

function listings() {
  return requests.filter((u) => u.pathname === '/api/user/skills/public')
}
const params = (u: URL) => Object.fromEntries(u.searchParams)

function pageOf(total: number, pageSize = 12) {
  return (url: URL): Reply => {
    if (url.pathname.endsWith('/files')) return { body: [{ filepath: 'docs/SKILL.md', content: 'nested' }, { filepath: 'Skill.md', content: '# Root text\n\n<script>alert(1)</script>' }] }
    const page = Number(url.searchParams.get('page'))
    const count = Math.max(0, Math.min(pageSize, total - (page - 1) * pageSize))
    return { body: { skills: Array.from({ length: count }, (_, i) => entry((page - 1) * pageSize + i + 1)), page, page_size: pageSize, total } }
  }
}

beforeEach(async () => {
  await i18n.changeLanguage('en')
  tokensRead = Promise.resolve()
  requests = []
  answer = pageOf(25)
  vi.stubGlobal('fetch', async (input: string) => {
    const url = new URL(String(input))
    requests.push(url)
    const { status = 200, body } = answer(url)
    return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status })
  })
  bridge = installFakeBridge()
  const tools: ToolInfo[] = [{ id: 'claude', name: 'Claude Code', installed: true, skills_count: 0, config_path: '', skills_path: '' }]
  bridge.on('detect_tools', tools).on('install_skill', () => ['/h/SKILL.md'])
  useAppStore.setState({ isAuthenticated: true, accessToken: 'tok', tools, selectedToolIds: ['claude'], installTarget: 'personal', projectPath: null, toast: null })
})
afterEach(() => {
  vi.unstubAllGlobals()
  bridge.uninstall()
})

it('signed out, or signed in without a token, shows the sign-in screen and asks for nothing', async () => {
  for (const state of [{ isAuthenticated: false, accessToken: null }, { isAuthenticated: true, accessToken: null }]) {
    useAppStore.setState(state)
    const { unmount } = render(<MarketplacePage />)
    expect(await screen.findByText('Sign in to explore user-hosted skills')).toBeInTheDocument()
    unmount()
  }
  expect(listings()).toEqual([])
})

it('"I already have a code" opens the code dialog without the browser; Cancel empties it', async () => {
  useAppStore.setState({ isAuthenticated: false, accessToken: null })
  render(<MarketplacePage />)
  fireEvent.click(await screen.findByRole('button', { name: 'I already have a code' }))
  const dialog = screen.getByRole('dialog', { name: 'Enter login code' })
  fireEvent.change(within(dialog).getByPlaceholderText('XXXXXXXX'), { target: { value: '   ' } })
  expect(within(dialog).getByRole('button', { name: 'Submit' })).toBeDisabled()
  fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }))
  expect(screen.queryByRole('dialog')).toBeNull()
  expect(bridge.callsOf('plugin:shell|open')).toEqual([])
})

it('after a reload, nothing is asked before the tokens are read back, then with the token read', async () => {
  let release!: () => void
  tokensRead = new Promise((r) => (release = r))
  useAppStore.setState({ isAuthenticated: true, accessToken: null })
  const authorizations: (string | null)[] = []
  const plain = answer
  answer = (url) => plain(url)
  vi.stubGlobal('fetch', async (input: string, init?: RequestInit) => {
    const url = new URL(String(input))
    requests.push(url)
    authorizations.push(new Headers(init?.headers).get('Authorization'))
    return new Response(JSON.stringify(answer(url).body))
  })
  render(<MarketplacePage />)
  await act(async () => {})
  expect(screen.getByRole('status')).toBeInTheDocument()
  expect(listings()).toEqual([])
  act(() => useAppStore.setState({ accessToken: 'restored' }))
  release()
  await screen.findByText('Showing 12 of 25 (page 1 / 3)')
  expect(authorizations).toEqual(['Bearer restored'])
})

it('first visit asks once with the defaults', async () => {
  render(<MarketplacePage />)
  expect(await screen.findByText('Showing 12 of 25 (page 1 / 3)')).toBeInTheDocument()
  expect(listings().map(params)).toEqual([{ page: '1', page_size: '12', sort: 'published_at_desc' }])
  expect(screen.getByTestId('marketplace-total')).toHaveTextContent('25')
})

it('search text settles once after typing pauses, trimmed; blanks send no q', async () => {
  render(<MarketplacePage />)
  await screen.findByText('Showing 12 of 25 (page 1 / 3)')
  const field = screen.getByPlaceholderText('Search marketplace...')
  for (const v of [' p', ' pd', ' pdf ']) fireEvent.change(field, { target: { value: v } })
  await waitFor(() => expect(listings()).toHaveLength(2))
  expect(listings()[1].search).toBe('?page=1&page_size=12&q=pdf&sort=published_at_desc')
  fireEvent.change(field, { target: { value: '   ' } })
  await waitFor(() => expect(listings()).toHaveLength(3))
  expect(params(listings()[2])).not.toHaveProperty('q')
  await new Promise((r) => setTimeout(r, 400))
  expect(listings()).toHaveLength(3)
})

it('pages, returns to page 1 on a filter change, refreshes the same page', async () => {
  render(<MarketplacePage />)
  await screen.findByText('Showing 12 of 25 (page 1 / 3)')
  expect(screen.getByRole('button', { name: 'Prev' })).toBeDisabled()
  fireEvent.click(screen.getByRole('button', { name: 'Next' }))
  await screen.findByText('Showing 12 of 25 (page 2 / 3)')
  fireEvent.click(screen.getByRole('button', { name: 'Next' }))
  await screen.findByText('Showing 1 of 25 (page 3 / 3)')
  expect(screen.getByRole('button', { name: 'Next' })).toBeDisabled()
  fireEvent.click(screen.getByRole('button', { name: 'Refresh' }))
  await waitFor(() => expect(listings()).toHaveLength(4))
  expect(params(listings()[3]).page).toBe('3')

  fireEvent.click(screen.getByRole('button', { name: 'Cover' }))
  await screen.findByText('Showing 12 of 25 (page 1 / 3)')
  expect(listings()[4].search).toBe('?page=1&page_size=12&has_cover=true&sort=published_at_desc')
  fireEvent.click(screen.getByRole('button', { name: 'Cover' }))
  fireEvent.change(screen.getByRole('combobox', { name: 'Category' }), { target: { value: 'ai-ml' } })
  await waitFor(() => expect(listings().at(-1)!.search).toBe('?page=1&page_size=12&category=ai-ml&sort=published_at_desc'))
})

it.each([
  ['search', 'Search marketplace...', 'q'],
  ['tag', 'Filter by tag', 'tag'],
])('blanks typed around the same %s text keep the page', async (_, placeholder, key) => {
  render(<MarketplacePage />)
  await screen.findByText('Showing 12 of 25 (page 1 / 3)')
  const field = screen.getByPlaceholderText(placeholder)
  fireEvent.change(field, { target: { value: 'pdf' } })
  await waitFor(() => expect(listings()).toHaveLength(2))
  fireEvent.click(await screen.findByRole('button', { name: 'Next' }))
  await screen.findByText('Showing 12 of 25 (page 2 / 3)')
  fireEvent.change(field, { target: { value: ' pdf  ' } })
  await new Promise((r) => setTimeout(r, 400))
  expect(screen.getByText('Showing 12 of 25 (page 2 / 3)')).toBeInTheDocument()
  expect(listings().map((u) => [params(u).page, params(u)[key]])).toEqual([['1', undefined], ['1', 'pdf'], ['2', 'pdf']])
  fireEvent.change(field, { target: { value: ' pdfs' } })
  await screen.findByText('Showing 12 of 25 (page 1 / 3)')
  expect(params(listings().at(-1)!)).toMatchObject({ page: '1', [key]: 'pdfs' })
})

it('a failed user-info step of the sign-in is logged in the page\'s own words', async () => {
  await i18n.changeLanguage('zh')
  useAppStore.setState({ isAuthenticated: false, accessToken: null })
  answer = (url) => (url.pathname.endsWith('/oauth/token') ? { body: { access_token: 'a', refresh_token: 'r', expires_in: 60 } } : { status: 500, body: {} })
  const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
  render(<MarketplacePage />)
  fireEvent.click(await screen.findByRole('button', { name: '我已有验证码' }))
  fireEvent.change(screen.getByPlaceholderText('XXXXXXXX'), { target: { value: 'ABCD1234' } })
  fireEvent.click(screen.getByRole('button', { name: '提交' }))
  await waitFor(() => expect(useAppStore.getState().toast).toMatchObject({ message: '登录失败，请重试。', type: 'error' }))
  expect(logged).toHaveBeenCalledWith('Login failed:', new Error('获取用户信息失败'))
})

it("the server's page size wins and the listing is asked again with it", async () => {
  answer = pageOf(45, 20)
  render(<MarketplacePage />)
  await screen.findByText('Showing 20 of 45 (page 1 / 3)')
  await waitFor(() => expect(listings().map((u) => params(u).page_size)).toEqual(['12', '20']))
})

it('a failed listing shows the server text and the toast; total 0 hides the pager', async () => {
  answer = () => ({ status: 500, body: { error: 'database down' } })
  vi.spyOn(console, 'error').mockImplementation(() => {})
  render(<MarketplacePage />)
  expect(await screen.findByRole('alert')).toHaveTextContent('database down')
  expect(useAppStore.getState().toast).toMatchObject({ message: 'Failed to load marketplace', type: 'error' })
  expect(screen.getByText('No skills found with current filters.')).toBeInTheDocument()
  expect(screen.getByText('Showing 0 of 0 (page 1 / 1)')).toBeInTheDocument()
  expect(screen.queryByRole('button', { name: 'Next' })).toBeNull()
})

describe('preview', () => {
  async function openPreview(over: Record<string, unknown> = {}) {
    answer = (url) => (url.pathname.endsWith('/files') ? pageOf(1)(url) : { body: { skills: [entry(1, over)], page: 1, page_size: 12, total: 1 } })
    render(<MarketplacePage />)
    fireEvent.click(await screen.findByText('Skill 1'))
    return screen.findByTestId('marketplace-preview')
  }

  it('renders the root SKILL.md as text only, raw HTML never becomes an element', async () => {
    const panel = await openPreview({ currentVersion: 3 })
    expect(await within(panel).findByText('Root text')).toBeInTheDocument()
    expect(within(panel).getByTestId('marketplace-skill-md').querySelector('script')).toBeNull()
    expect(requests.find((u) => u.pathname.endsWith('/files'))!.search).toBe('?version=3')
  })

  it('installs the text under the slug into the selected tools and detects the tools again', async () => {
    const panel = await openPreview({ slug: '  pdf-kit  ' })
    await within(panel).findByText('Root text')
    await act(async () => {
      fireEvent.click(within(panel).getByRole('button', { name: 'Install skill' }))
    })
    await waitFor(() => expect(useAppStore.getState().toast?.message).toBe('Installed "Skill 1" to 1 tool'))
    expect(bridge.callsOf('install_skill')[0].args).toEqual({ skillContent: '# Root text\n\n<script>alert(1)</script>', skillName: 'pdf-kit', toolIds: ['claude'] })
    expect(bridge.callsOf('detect_tools')).toHaveLength(2)
  })

  it('a project install goes to each selected tool in order, named after the skill', async () => {
    bridge.on('check_path_exists', true).on('install_skill_to_project', () => '/p/x/SKILL.md')
    useAppStore.setState({ installTarget: 'project', projectPath: '/work/p', selectedToolIds: ['cursor', 'claude'] })
    const panel = await openPreview({ slug: 'acme/kit' })
    await within(panel).findByText('Root text')
    await act(async () => {
      fireEvent.click(within(panel).getByRole('button', { name: 'Install skill' }))
    })
    await waitFor(() => expect(useAppStore.getState().toast?.message).toBe('Installed "Skill 1" to project'))
    expect(bridge.callsOf('install_skill_to_project').map((c) => c.args)).toEqual(
      ['cursor', 'claude'].map((toolId) => ({ skillContent: '# Root text\n\n<script>alert(1)</script>', skillName: 'skill-1', projectPath: '/work/p', toolId })),
    )
  })

  it('the install belongs to the page: a reopened preview cannot start another, nor another card end its spinner', async () => {
    let finish!: () => void
    bridge.on('install_skill', () => new Promise((r) => (finish = () => r(['/h/SKILL.md']))))
    answer = (url) => (url.pathname.endsWith('/files') ? pageOf(1)(url) : { body: { skills: [entry(1), entry(2)], page: 1, page_size: 12, total: 2 } })
    render(<MarketplacePage />)
    const card = async (name: string) => (await within(await screen.findByTestId('marketplace-grid')).findByText(name)).closest('[data-testid="skill-card"]') as HTMLElement
    const preview = async (name: string) => {
      fireEvent.click(await card(name))
      const panel = await screen.findByTestId('marketplace-preview')
      await within(panel).findByText('Root text')
      return panel
    }
    const close = () => fireEvent.click(screen.getByTestId('marketplace-preview-backdrop'))

    fireEvent.click(within(await preview('Skill 1')).getByRole('button', { name: 'Install skill' }))
    await waitFor(() => expect(bridge.callsOf('install_skill')).toHaveLength(1))
    close()
    const again = await preview('Skill 1')
    expect(within(again).getByRole('button', { name: 'Installing...' })).toBeDisabled()
    expect(within(await card('Skill 1')).getByRole('button', { name: /Installing/ })).toBeInTheDocument()
    close()
    const other = await preview('Skill 2')
    fireEvent.click(within(other).getByRole('button', { name: 'Install skill' }))
    expect(within(other).getByRole('button', { name: 'Install skill' })).toBeDisabled()
    close()
    await preview('Skill 1')
    expect(within(await card('Skill 1')).getByRole('button', { name: /Installing/ })).toBeInTheDocument()
    await act(async () => finish())
    await waitFor(() => expect(useAppStore.getState().toast?.message).toBe('Installed "Skill 1" to 1 tool'))
    expect(bridge.callsOf('install_skill')).toHaveLength(1)
    expect(within(await card('Skill 1')).queryByRole('button', { name: /Installing/ })).toBeNull()
  })

  it("a failed install names the back end's reason and frees the install; the next one lands", async () => {
    bridge.on('install_skill', () => Promise.reject('Failed to write file SKILL.md: Permission denied'))
    const panel = await openPreview()
    await within(panel).findByText('Root text')
    await act(async () => {
      fireEvent.click(within(panel).getByRole('button', { name: 'Install skill' }))
    })
    await waitFor(() =>
      expect(useAppStore.getState().toast).toEqual({ message: 'Installation failed (Failed to write file SKILL.md: Permission denied)', type: 'error' }),
    )
    bridge.on('install_skill', () => ['/h/SKILL.md'])
    await act(async () => {
      fireEvent.click(within(panel).getByRole('button', { name: 'Install skill' }))
    })
    await waitFor(() => expect(useAppStore.getState().toast?.message).toBe('Installed "Skill 1" to 1 tool'))
  })

  it('a project install without a project folder warns and installs nothing', async () => {
    useAppStore.setState({ installTarget: 'project', projectPath: null })
    const panel = await openPreview()
    await within(panel).findByText('Root text')
    fireEvent.click(within(panel).getByRole('button', { name: 'Install skill' }))
    expect(useAppStore.getState().toast).toMatchObject({ message: 'Please select a project folder first', type: 'warning' })
    expect(bridge.calls.filter((c) => c.name.startsWith('install_'))).toEqual([])
  })
})
