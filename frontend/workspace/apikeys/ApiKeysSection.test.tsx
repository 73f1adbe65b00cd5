import { act, fireEvent, render, screen, waitFor } from '@testing-library/react'
import { createFakeFetch, jsonResponse, type FakeFetch } from '../../test/fakeFetch'

vi.mock('@core/tokenVault', () => ({ whenTokensReady: () => Promise.resolve() }))

import i18n from '@core/i18n'
import { useAppStore } from '@core/store'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import { getApiBaseUrl } from '@core/api/buildSettings'
import { clearAccountDataCache } from '@core/api/accountDataCache'
import { ApiKeysSection } from './ApiKeysSection'
import { WebviewModal } from './WebviewModal'
import defaultTheme from 'tailwindcss/defaultTheme'

const API = getApiBaseUrl()
let fake: FakeFetch
let bridge: FakeBridge
let confirmAnswer = true
let serverKeys: { id: string; name: string; key_prefix: string }[] = []
let wallet = { balance: 12.5, currency: 'USD' }
const config = (set: boolean) => ({ config: { base_url: set ? 'u' : null, api_key_set: set, api_key_preview: set ? 'vk_live_abcd...wxyz' : null } })

beforeEach(async () => {
  localStorage.clear()
  await i18n.changeLanguage('en')
  clearAccountDataCache()
  useAppStore.setState({ isAuthenticated: true, accessToken: 'a1', refreshToken: 'r1', tokenExpiresAt: Date.now() + 3_600_000, toast: null })
  fake = createFakeFetch()
  wallet = { balance: 12.5, currency: 'USD' }
  fake.on('GET', `${API}/api/v1/oauth/wallet`, () => jsonResponse(200, wallet))
  serverKeys = [{ id: 'k1', name: 'Laptop', key_prefix: 'vk_live_aaaa' }]
  fake.on('GET', `${API}/api/v1/oauth/api-keys`, () => jsonResponse(200, { keys: serverKeys }))
  vi.stubGlobal('fetch', fake.fetch)
  confirmAnswer = true
  vi.stubGlobal('confirm', () => Promise.resolve(confirmAnswer))
  bridge = installFakeBridge().on('check_dependencies', config(true)).on('plugin:shell|open', null)
})
afterEach(() => {
  bridge.uninstall()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

const mount = () => render(<ApiKeysSection t={i18n.t.bind(i18n)} />)
const press = (name: string | RegExp) => act(async () => void fireEvent.click(screen.getByRole('button', { name })))

test('signed out: only the heading and the sign-in hint', () => {
  useAppStore.setState({ isAuthenticated: false })
  mount()
  expect(screen.getByText('Sign in to view this section')).toBeInTheDocument()
  expect(fake.calls).toHaveLength(0)
})

// One sign before the amount in either language, four decimals, then the wallet's currency.
test.each([
  ['en', 12.5, 'USD', '$12.5000 USD'],
  ['zh', 12.5, 'USD', '$12.5000 USD'],
  ['zh', 1234.56789, '', '$1,234.5679 USD'],
])('in %s a wallet of %d %j reads %j', async (lang, balance, currency, shown) => {
  await i18n.changeLanguage(lang)
  wallet = { balance, currency }
  mount()
  await waitFor(() => expect(screen.getByTestId('wallet-amount').textContent).toBe(shown))
})

test('wallet, keys and the local configuration; a created key is shown once and the list reloaded', async () => {
  mount()
  await waitFor(() => expect(screen.getByTestId('wallet-amount')).toHaveTextContent('$12.5000 USD'))
  expect(screen.getByText('Laptop')).toBeInTheDocument()
  await waitFor(() => expect(screen.getByTestId('configured-key')).toHaveTextContent('vk_live_abcd...wxyz'))

  fake.on('POST', `${API}/api/v1/oauth/api-keys`, () => {
    serverKeys = [...serverKeys, { id: 'k2', name: ' CI ', key_prefix: 'vk_live_bbbb' }]
    return jsonResponse(200, { id: 'k2', name: ' CI ', key_prefix: 'vk_live_bbbb', key: 'vk_live_bbbbfull' })
  })
  await press('New Key')
  const name = screen.getByRole('textbox', { name: 'Key Name (e.g. My App)' })
  fireEvent.change(name, { target: { value: '   ' } })
  await press('Create')
  expect(fake.callsTo('api-keys').filter((c) => c.method === 'POST')).toHaveLength(0)
  fireEvent.change(name, { target: { value: ' CI ' } })
  await press('Create')
  expect(await screen.findByTestId('new-key')).toHaveTextContent('vk_live_bbbbfull')
  expect(JSON.parse(fake.callsTo('api-keys').find((c) => c.method === 'POST')!.body!)).toEqual({ name: ' CI ' })
  await waitFor(() => expect(screen.getAllByTestId('api-key-row')).toHaveLength(2))
  expect(screen.queryByRole('button', { name: 'New Key' })).toBeNull()
  expect(JSON.stringify(localStorage)).not.toContain('vk_live_bbbbfull')
  await press('I have saved it')
  expect(screen.queryByTestId('new-key')).toBeNull()
}, 20000)

test('declining a confirmation sends nothing; a delete failure says so whatever the server said', async () => {
  mount()
  await screen.findByText('Laptop')
  confirmAnswer = false
  await press('Delete Laptop')
  expect(fake.calls.some((c) => c.method === 'DELETE')).toBe(false)
  confirmAnswer = true
  fake.on('DELETE', `${API}/api/v1/oauth/api-keys/k1`, () => jsonResponse(500, { error: 'db down' }))
  await press('Delete Laptop')
  await waitFor(() => expect(useAppStore.getState().toast?.message).toBe('Failed to delete API key'))
})

test('the local configuration: saved trimmed, removed after confirmation, errors shown as they came', async () => {
  bridge.on('configure_claude_code', null).on('remove_claude_code_config', () => {
    throw 'Failed to write config file: denied'
  })
  mount()
  await screen.findByRole('button', { name: /Reconfigure API Key/ })
  await press(/Reconfigure API Key/)
  const field = screen.getByRole('textbox', { name: 'Configured API Key' })
  fireEvent.change(field, { target: { value: '   ' } })
  expect(screen.getByRole('button', { name: 'Configure' })).toBeDisabled()
  fireEvent.change(field, { target: { value: ' vk_live_new ' } })
  await press('Configure')
  expect(bridge.callsOf('configure_claude_code')[0].args).toEqual({ apiKey: 'vk_live_new' })
  expect(useAppStore.getState().toast?.message).toBe('API configured successfully')
  await press('Remove configuration')
  await waitFor(() => expect(useAppStore.getState().toast?.message).toBe('Failed to write config file: denied'))
}, 20000)

test('while loading, the heading and two placeholder blocks 8 rem and 12 rem high', async () => {
  fake.on('GET', `${API}/api/v1/oauth/wallet`, () => new Promise<Response>(() => {}))
  mount()
  const box = await screen.findByTestId('account-loading')
  expect(box).toHaveTextContent('API Keys')
  // The height each block's utility class gives it (the app keeps the default spacing scale).
  const heights = defaultTheme.spacing as Record<string, string>
  const blockHeights = [...box.querySelectorAll('div')].map((block) => {
    const match = [...block.classList].map((c) => /^h-(.+)$/.exec(c)).find(Boolean)
    return match ? heights[match[1]] : undefined
  })
  expect(blockHeights).toEqual(['8rem', '12rem'])
})

describe('WebviewModal', () => {
  test('a sandboxed frame at the address; reload returns to it; another origin is never read', async () => {
    const onUrlChange = vi.fn()
    const { rerender } = render(<WebviewModal isOpen url="https://site.test/web/account/developer?embed=1" onClose={() => {}} onUrlChange={onUrlChange} />)
    const frame = () => document.querySelector('iframe')!
    expect(frame()).toHaveAttribute('sandbox', 'allow-scripts allow-same-origin allow-forms allow-popups allow-popups-to-escape-sandbox')
    expect(frame()).toHaveAttribute('allow', 'payment')
    expect(frame()).toHaveAttribute('src', 'https://site.test/web/account/developer?embed=1')
    expect(screen.getAllByText('Loading...').length).toBeGreaterThan(0)
    const first = frame()
    fireEvent.load(first)
    expect(screen.queryByText('Loading...')).toBeNull()
    await press('Refresh')
    expect(frame()).not.toBe(first)
    expect(frame()).toHaveAttribute('src', 'https://site.test/web/account/developer?embed=1')
    await press('Open in browser')
    await waitFor(() => expect(bridge.callsOf('plugin:shell|open')[0].args).toEqual({ path: 'https://site.test/web/account/developer?embed=1' }))
    rerender(<WebviewModal isOpen={false} url="https://site.test/x" onClose={() => {}} />)
    expect(document.querySelector('iframe')).toBeNull()
  })
})
