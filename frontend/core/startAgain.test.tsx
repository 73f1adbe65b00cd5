import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react'
import { MemoryRouter } from 'react-router-dom'
import { installFakeBridge, type FakeBridge } from './testing/fakeBridge'

const KEY = 'vantorel-desktop-storage'
const stored = () => JSON.parse(localStorage.getItem(KEY) ?? 'null')

// One start of the front end over whatever local storage holds: fresh modules, tokens read back.
// `view` is what the shell shows: the user menu, or a view of the discover category.
async function startFrontEnd(view: 'userMenu' | 'category' = 'userMenu') {
  vi.resetModules()
  await import('./i18n')
  const { AppBoundary } = await import('./components/ErrorBoundary')
  const { UserMenu } = await import('./components/UserMenu')
  const { useAppStore } = await import('./store')
  await (await import('./tokenVault')).whenTokensReady()
  const Category = () => <p>{useAppStore((s) => s.currentCategory)}</p>
  const load = vi.fn()
  render(
    <MemoryRouter>
      <AppBoundary load={load}>{view === 'userMenu' ? <UserMenu /> : <Category />}</AppBoundary>
    </MemoryRouter>,
  )
  return { useAppStore, load }
}

let bridge: FakeBridge
let secrets: Map<string, string>
beforeEach(() => {
  localStorage.clear()
  bridge = installFakeBridge()
  secrets = new Map([
    ['access_token', 'A'],
    ['refresh_token', 'R'],
  ])
  bridge
    .on('plugin:secrets|get', ({ key }: { key: string }) => secrets.get(key) ?? null)
    .on('plugin:secrets|set', ({ key, value }: { key: string; value: string }) => void secrets.set(key, value))
    .on('plugin:secrets|delete', ({ key }: { key: string }) => void secrets.delete(key))
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  cleanup()
  bridge.uninstall()
  vi.restoreAllMocks()
})

// A record of the wrong shape that an older version let into the store: the user menu, outside
// every page boundary, cannot render it, so the whole window faults.
function poison(useAppStore: Awaited<ReturnType<typeof startFrontEnd>>['useAppStore']) {
  useAppStore.setState({ isAuthenticated: true, user: { name: { first: 'Ada' } } as never })
}

describe('the app fault panel', () => {
  it('signs out, clears the stored account and starts again, where "Try again" cannot help', async () => {
    localStorage.setItem(KEY, JSON.stringify({ state: { theme: 'light', isAuthenticated: true, user: { name: 'Ada' }, currentCategory: 'devops' }, version: 0 }))
    const first = await startFrontEnd()
    poison(first.useAppStore)
    expect(await screen.findByTestId('app-fault')).toBeInTheDocument()
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }))
    expect(screen.getByTestId('app-fault')).toBeInTheDocument()

    fireEvent.click(screen.getByRole('button', { name: 'Sign out and start again' }))
    await waitFor(() => expect(first.load).toHaveBeenCalledTimes(1))
    expect(secrets.size).toBe(0)
    expect(stored().state).not.toHaveProperty('user')
    expect(stored().state).toMatchObject({ theme: 'light', currentCategory: 'devops' })

    cleanup()
    const next = await startFrontEnd()
    expect(screen.queryByTestId('app-fault')).not.toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeInTheDocument()
    expect(next.useAppStore.getState()).toMatchObject({ isAuthenticated: false, user: null, accessToken: null, theme: 'light' })
  })

  it('clears the stored page state too when no account is left to clear', async () => {
    localStorage.setItem(KEY, JSON.stringify({ state: { theme: 'light', currentCategory: 'devops' }, version: 0 }))
    secrets.clear()
    const first = await startFrontEnd('category')
    expect(screen.getByText('devops')).toBeInTheDocument()
    first.useAppStore.setState({ currentCategory: { id: 'devops' } as never })
    fireEvent.click(await screen.findByRole('button', { name: 'Clear saved state and start again' }))
    await waitFor(() => expect(first.load).toHaveBeenCalledTimes(1))
    expect(localStorage.getItem(KEY)).toBeNull()

    cleanup()
    const next = await startFrontEnd('category')
    expect(screen.getByText('all')).toBeInTheDocument()
    expect(next.useAppStore.getState().theme).toBe('dark')
  })

  it.each([
    ['en', 'Sign out and start again'],
    ['zh', '退出登录并重新开始'],
  ])('offers its way out in the interface language (%s)', async (lang, label) => {
    localStorage.setItem('vantorel-language', lang)
    const first = await startFrontEnd()
    poison(first.useAppStore)
    expect(await screen.findByRole('button', { name: label })).toBeEnabled()
  })
})
