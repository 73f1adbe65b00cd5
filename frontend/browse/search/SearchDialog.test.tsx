import { act, fireEvent, render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { useState } from 'react'
import { MemoryRouter, useLocation } from 'react-router-dom'
import i18n from '@core/i18n'
import { useAppStore } from '@core/store'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import type { CatalogSkill } from '@core/types'
import { SearchDialog } from './SearchDialog'

const found = (slug: string): CatalogSkill => ({
  id: slug,
  name: `Name ${slug}`,
  slug,
  description: `About ${slug}`,
  description_zh: '中文',
  author: 'ann',
  category: 'development',
  simple_score: 1,
  simple_rating: 'B',
  github_stars: 1,
  repo_url: '',
})

function Where() {
  return <div data-testid="where">{useLocation().pathname}</div>
}

// The shell's part: open on demand, closed through onClose.
function Shell({ start = true }: { start?: boolean }) {
  const [open, setOpen] = useState(start)
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        reopen
      </button>
      <SearchDialog open={open} onClose={() => setOpen(false)} />
      <Where />
    </>
  )
}

let bridge: FakeBridge
const settle = (ms = 0) => act(async () => {
  await vi.advanceTimersByTimeAsync(ms)
})
const input = () => screen.getByRole('textbox', { name: 'Search' })
const type = (text: string) => fireEvent.change(input(), { target: { value: text } })
const key = (k: string) => fireEvent.keyDown(input(), { key: k })
const highlighted = () => screen.getAllByRole('button').filter((b) => b.className.includes('border-foreground bg-secondary'))

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
  vi.spyOn(console, 'error').mockImplementation(() => {})
  await i18n.changeLanguage('en')
  useAppStore.setState({ isAuthenticated: false, searchQuery: '', toast: null })
  bridge = installFakeBridge().on('search_skills', (args: { query: string }) => [found(`${args.query.trim()}-1`), found(`${args.query.trim()}-2`)])
})
afterEach(() => {
  bridge.uninstall()
  vi.useRealTimers()
  vi.restoreAllMocks()
})

function renderShell(path = '/installed') {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Shell />
    </MemoryRouter>,
  )
}

it('renders nothing while closed', () => {
  render(
    <MemoryRouter>
      <SearchDialog open={false} onClose={() => {}} />
    </MemoryRouter>,
  )
  expect(screen.queryByRole('dialog')).toBeNull()
})

it.each([
  [false, ['Discover', 'Create', 'Installed', 'Sync', 'Settings']],
  [true, ['Discover', 'Create', 'Favorites', 'Collections', 'Installed', 'Sync', 'Settings']],
])('signed in %s lists the quick actions %j', async (signedIn, labels) => {
  useAppStore.setState({ isAuthenticated: signedIn })
  renderShell()
  expect(screen.getAllByTestId('quick-action').map((b) => b.textContent)).toEqual(labels)
  expect(screen.getByText('Quick Actions')).toBeInTheDocument()
})

it('focuses the input 50 ms after opening', async () => {
  renderShell()
  expect(input()).not.toHaveFocus()
  await settle(50)
  expect(input()).toHaveFocus()
})

it.each([
  ['the quick actions', ''],
  ['search results', 'doc'],
])('Tab and Shift+Tab stay between the field and the close button over %s', async (_name, text) => {
  renderShell()
  await settle(50)
  if (text) {
    type(text)
    await settle(200)
    expect(screen.getAllByTestId('search-result')).toHaveLength(2)
  }
  // The typing's timers have run; the keyboard below needs real ones.
  vi.useRealTimers()
  const user = userEvent.setup()
  const close = screen.getByRole('button', { name: 'Close' })
  await user.tab()
  expect(close).toHaveFocus()
  await user.tab()
  expect(input()).toHaveFocus()
  await user.tab({ shift: true })
  expect(close).toHaveFocus()
})

it('typing with short pauses searches once, 200 ms after the last change, with the text as typed', async () => {
  renderShell()
  for (const text of ['d', 'do', 'doc ']) {
    type(text)
    await settle(150)
  }
  expect(bridge.callsOf('search_skills')).toHaveLength(0)
  await settle(50)
  expect(bridge.callsOf('search_skills').map((c) => c.args)).toEqual([{ query: 'doc ', limit: 5 }])
  expect(screen.getAllByTestId('search-result').map((r) => r.textContent)).toEqual(['Name doc-1About doc-1', 'Name doc-2About doc-2'])
})

it('a query of spaces keeps the quick actions and asks nothing', async () => {
  renderShell()
  type('   ')
  await settle(500)
  expect(bridge.callsOf('search_skills')).toHaveLength(0)
  expect(screen.getAllByTestId('quick-action')).toHaveLength(5)
})

it('arrows stop at both ends; Enter on an action goes to its route and closes', async () => {
  renderShell()
  key('ArrowUp')
  expect(highlighted()[0]).toHaveTextContent('Discover')
  for (let i = 0; i < 9; i++) key('ArrowDown')
  expect(highlighted()[0]).toHaveTextContent('Settings')
  key('Enter')
  expect(screen.getByTestId('where')).toHaveTextContent('/settings')
  expect(screen.queryByRole('dialog')).toBeNull()
})

it('Enter on a result, or on a query that found nothing, hands the text to Discover', async () => {
  renderShell()
  type('pdf')
  await settle(200)
  key('ArrowDown')
  key('Enter')
  expect(useAppStore.getState().searchQuery).toBe('pdf')
  expect(screen.getByTestId('where')).toHaveTextContent(/^\/$/)
  expect(screen.queryByRole('dialog')).toBeNull()

  bridge.on('search_skills', [])
  fireEvent.click(screen.getByText('reopen'))
  type('zzz')
  await settle(200)
  expect(screen.getByText('Search "zzz"')).toBeInTheDocument()
  expect(screen.getByText('Press Enter to search on Discover page')).toBeInTheDocument()
  key('Enter')
  expect(useAppStore.getState().searchQuery).toBe('zzz')
})

it('a click on a result searches on Discover rather than opening the skill', async () => {
  renderShell()
  type('pdf')
  await settle(200)
  fireEvent.click(screen.getAllByTestId('search-result')[1])
  expect(useAppStore.getState().searchQuery).toBe('pdf')
  expect(screen.getByTestId('where')).toHaveTextContent(/^\/$/)
})

it('Escape closes; reopening shows an empty input, the quick actions and the first row highlighted', async () => {
  renderShell()
  type('pdf')
  await settle(200)
  key('ArrowDown')
  key('Escape')
  expect(screen.queryByRole('dialog')).toBeNull()
  fireEvent.click(screen.getByText('reopen'))
  await settle(50)
  expect(input()).toHaveValue('')
  expect(input()).toHaveFocus()
  expect(highlighted()[0]).toHaveTextContent('Discover')
})

it('a backdrop click does nothing', () => {
  renderShell()
  fireEvent.click(screen.getByTestId('search-backdrop'))
  expect(screen.getByRole('dialog')).toBeInTheDocument()
})

it('a failed search shows its toast and keeps the earlier results', async () => {
  renderShell()
  type('pdf')
  await settle(200)
  bridge.on('search_skills', () => Promise.reject('Failed to search skills: reset'))
  type('pdfx')
  await settle(200)
  expect(useAppStore.getState().toast).toEqual({ message: 'Search failed. Please try again.', type: 'error' })
  expect(screen.getAllByTestId('search-result')).toHaveLength(2)
  expect(screen.queryByTestId('search-spinner')).toBeNull()
})
