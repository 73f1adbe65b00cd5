import { act, fireEvent, render, screen, within } from '@testing-library/react'
import { createFakeFetch, jsonResponse, type FakeFetch } from '../../test/fakeFetch'

vi.mock('../tokenVault', () => ({ whenTokensReady: () => Promise.resolve() }))

import i18n from '../i18n'
import { useAppStore } from '../store'
import { installFakeBridge, type FakeBridge } from '../testing/fakeBridge'
import { getApiBaseUrl } from '../api/buildSettings'
import { UserMenu } from './UserMenu'

const API = getApiBaseUrl()
let fake: FakeFetch
let bridge: FakeBridge

beforeEach(async () => {
  await i18n.changeLanguage('en')
  useAppStore.getState().logout()
  useAppStore.setState({ toast: null })
  fake = createFakeFetch()
  vi.stubGlobal('fetch', fake.fetch)
  bridge = installFakeBridge().on('plugin:shell|open', null)
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  bridge.uninstall()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

async function openDialog() {
  fireEvent.click(screen.getByRole('button', { name: 'Sign in' }))
  return screen.findByRole('dialog')
}

describe('signed out', () => {
  it('signs in with the trimmed code and greets the user; the focus goes on to the account button', async () => {
    fake
      .on('POST', `${API}/api/v1/oauth/token`, jsonResponse(200, { access_token: 'a1', refresh_token: 'r1', expires_in: 3600, scope: '' }))
      .on('GET', `${API}/api/v1/oauth/userinfo`, jsonResponse(200, { name: 'Ada Lovelace' }))
      .on('GET', () => true, jsonResponse(200, { favorites: [], collections: [] }))
    render(<UserMenu />)
    screen.getByRole('button', { name: 'Sign in' }).focus()
    const dialog = await openDialog()
    const field = within(dialog).getByPlaceholderText('Enter code')
    expect(field).not.toHaveFocus()
    const submit = within(dialog).getByRole('button', { name: 'Sign in' })
    fireEvent.change(field, { target: { value: '  ' } })
    expect(submit).toBeDisabled()
    fireEvent.change(field, { target: { value: ' ADA12345 ' } })
    fireEvent.keyDown(field, { key: 'Enter' })
    expect(fake.calls).toEqual([])
    await act(async () => {
      fireEvent.click(submit)
    })
    await vi.waitFor(() => expect(useAppStore.getState().toast).toMatchObject({ message: 'Welcome, Ada Lovelace!', type: 'success' }))
    expect(JSON.parse(fake.calls[0].body!).code).toBe('ADA12345')
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(screen.getByTestId('account-button')).toHaveTextContent('Ada Lovelace')
    expect(screen.getByTestId('account-button')).toHaveFocus()
  })

  it('a cancelled sign-in gives the focus back to the sign-in button; a later sign-in elsewhere does not take it', async () => {
    render(<UserMenu />)
    screen.getByRole('button', { name: 'Sign in' }).focus()
    const dialog = await openDialog()
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }))
    expect(screen.getByRole('button', { name: 'Sign in' })).toHaveFocus()
    screen.getByRole('button', { name: 'Sign in' }).blur()
    act(() => useAppStore.setState({ isAuthenticated: true }))
    expect(screen.getByTestId('account-button')).not.toHaveFocus()
  })

  it('a failed user-info request keeps the code and stores nothing', async () => {
    fake.on('POST', `${API}/api/v1/oauth/token`, jsonResponse(200, { access_token: 'a1', refresh_token: 'r1', expires_in: 3600 })).on('GET', () => true, jsonResponse(500, {}))
    render(<UserMenu />)
    const dialog = await openDialog()
    fireEvent.change(within(dialog).getByPlaceholderText('Enter code'), { target: { value: 'ADA12345' } })
    await act(async () => {
      fireEvent.click(within(dialog).getByRole('button', { name: 'Sign in' }))
    })
    await vi.waitFor(() => expect(useAppStore.getState().toast).toMatchObject({ message: 'Login failed. Please try again.', type: 'error' }))
    expect(console.error).toHaveBeenCalledWith('Login failed:', new Error('Failed to get user info'))
    expect(screen.getByPlaceholderText('Enter code')).toHaveValue('ADA12345')
    expect(useAppStore.getState().isAuthenticated).toBe(false)
  })

  it('cannot sign in twice while the first sign-in runs', async () => {
    let answer!: (r: Response) => void
    fake.on('POST', `${API}/api/v1/oauth/token`, () => new Promise<Response>((r) => (answer = r)))
    render(<UserMenu />)
    const dialog = await openDialog()
    fireEvent.change(within(dialog).getByPlaceholderText('Enter code'), { target: { value: 'ADA12345' } })
    const submit = within(dialog).getByRole('button', { name: 'Sign in' })
    fireEvent.click(submit)
    fireEvent.click(submit)
    expect(within(dialog).getByRole('button', { name: 'Signing in...' })).toBeDisabled()
    await act(async () => answer(jsonResponse(400, {})))
    expect(fake.callsTo('/oauth/token')).toHaveLength(1)
  })

  it('a browser that cannot open shows the error toast', async () => {
    bridge.on('plugin:shell|open', () => {
      throw new Error('no browser')
    })
    render(<UserMenu collapsed />)
    expect(screen.getByRole('button', { name: 'Sign in' })).toHaveAttribute('title', 'Sign in')
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }))
    await vi.waitFor(() => expect(useAppStore.getState().toast).toMatchObject({ message: 'Failed to open browser for login', type: 'error' }))
    expect(screen.queryByRole('dialog')).toBeNull()
  })
})

describe('signed in', () => {
  it.each([
    [{ name: 'Ada' }, 'Ada'],
    [{ name: '', github_username: 'grace' }, 'grace'],
    [{}, 'User'],
  ])('%j is shown as %s', (user, shown) => {
    useAppStore.setState({ isAuthenticated: true, user })
    render(<UserMenu />)
    expect(screen.getByTestId('account-button')).toHaveTextContent(shown)
  })

  it('opens the menu with the favorites link, and signs out', () => {
    useAppStore.setState({ isAuthenticated: true, user: { name: 'Ada' }, accessToken: 'a', refreshToken: 'r' })
    render(<UserMenu collapsed />)
    expect(screen.getByTestId('account-button')).toHaveAttribute('title', 'Ada')
    fireEvent.click(screen.getByTestId('account-button'))
    expect(screen.getByRole('menuitem', { name: 'My Favorites' })).toHaveAttribute('href', `${API}/app/favorites`)
    fireEvent.click(screen.getByTestId('menu-backdrop'))
    expect(screen.queryByRole('menu')).toBeNull()
    fireEvent.click(screen.getByTestId('account-button'))
    fireEvent.click(screen.getByRole('menuitem', { name: 'Sign out' }))
    expect(useAppStore.getState()).toMatchObject({ isAuthenticated: false, accessToken: null })
    expect(useAppStore.getState().toast).toMatchObject({ message: 'Logged out successfully', type: 'info' })
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeInTheDocument()
  })
})
