import { act, fireEvent, render, screen, within } from '@testing-library/react'
import { createFakeFetch, jsonResponse, type FakeFetch } from '../../test/fakeFetch'

vi.mock('../tokenVault', () => ({ whenTokensReady: () => Promise.resolve() }))

import i18n from '../i18n'
import { getCachedResponse, setCachedResponse } from '../cache'
import { useAppStore } from '../store'
import { installFakeBridge, type FakeBridge } from '../testing/fakeBridge'
import { getApiBaseUrl } from '../api/buildSettings'
import { accountDataCache, clearAccountDataCache } from '../api/accountDataCache'
import { quotaForTier } from './quota'
import { SettingsPage } from './SettingsPage'
import { weekBars } from './UsageSection'
import { configureSettings } from './parts'

const API = getApiBaseUrl()
let fake: FakeFetch
let bridge: FakeBridge

function signedIn(user = { name: 'Ada Lovelace', github_username: 'ada', email: 'ada@example.test' }) {
  useAppStore.setState({ isAuthenticated: true, user, accessToken: 'a1', refreshToken: 'r1', tokenExpiresAt: Date.now() + 3_600_000 })
}

function account(body: Record<string, unknown>) {
  fake.on('GET', `${API}/api/v1/oauth/account`, jsonResponse(200, body))
}

const utcDay = (daysAgo: number) => {
  const d = new Date()
  d.setDate(d.getDate() - daysAgo)
  return d.toISOString().slice(0, 10)
}

function open(section: string) {
  render(<SettingsPage />)
  fireEvent.click(screen.getByRole('button', { name: new RegExp(`^${section}`) }))
}

beforeEach(async () => {
  localStorage.clear()
  await i18n.changeLanguage('en')
  clearAccountDataCache()
  useAppStore.getState().logout()
  useAppStore.setState({ toast: null, theme: 'dark' })
  fake = createFakeFetch()
  vi.stubGlobal('fetch', fake.fetch)
  bridge = installFakeBridge().on('plugin:shell|open', null)
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  bridge.uninstall()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  configureSettings({})
})

describe('the page', () => {
  it('opens on the account section every visit and shows the version', () => {
    const { unmount } = render(<SettingsPage />)
    expect(screen.getByRole('button', { name: /^Account/ })).toHaveAttribute('aria-current', 'page')
    fireEvent.click(screen.getByRole('button', { name: /^Appearance/ }))
    expect(screen.getByText('Version 0.2.7')).toBeInTheDocument()
    unmount()
    render(<SettingsPage />)
    expect(screen.getByRole('button', { name: /^Account/ })).toHaveAttribute('aria-current', 'page')
    expect(screen.getByText('v0.2.7')).toBeInTheDocument()
  })

  it('mounts the API-keys section handed in by the entry module', () => {
    configureSettings({ ApiKeysSection: ({ t }) => <p>{t('settingsNav.apiKeys')} here</p> })
    open('API Keys')
    expect(screen.getByText('API Keys here')).toBeInTheDocument()
  })

  it.each([0, 1])('theme choice %#: the root class, the stored theme and the highlight follow', (i) => {
    const [label, theme, dark] = [['Light', 'light', false], ['Dark', 'dark', true]][i] as [string, string, boolean]
    useAppStore.getState().setTheme(dark ? 'light' : 'dark')
    open('Appearance')
    fireEvent.click(screen.getByRole('button', { name: label }))
    expect(document.documentElement.classList.contains('dark')).toBe(dark)
    expect(useAppStore.getState().theme).toBe(theme)
    expect(JSON.parse(localStorage.getItem('vantorel-desktop-storage')!).state.theme).toBe(theme)
    expect(screen.getByRole('button', { name: label })).toHaveAttribute('aria-pressed', 'true')
  })

  it('switches every text to Chinese at once and remembers it', () => {
    open('Appearance')
    fireEvent.click(screen.getByRole('button', { name: '中文' }))
    expect(screen.getByText('设置')).toBeInTheDocument()
    expect(screen.getByRole('button', { name: '中文' })).toHaveAttribute('aria-pressed', 'true')
    expect(localStorage.getItem('vantorel-language')).toBe('zh')
  })

  it('clear empties the response cache, not the account data, and says so', () => {
    setCachedResponse('kol:20:0:followers', { kols: [] })
    setCachedResponse('kol-detail:ada:true:20', {})
    accountDataCache.account = { data: { tier: 'pro' }, timestamp: Date.now() }
    open('Appearance')
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }))
    expect(getCachedResponse('kol:20:0:followers')).toBeNull()
    expect(getCachedResponse('kol-detail:ada:true:20')).toBeNull()
    expect(accountDataCache.account).not.toBeNull()
    expect(useAppStore.getState().toast).toMatchObject({ message: 'Cache cleared successfully', type: 'success' })
  })
})

describe('account section', () => {
  it('signed in: profile, account link and sign-out', () => {
    signedIn()
    render(<SettingsPage />)
    expect(screen.getByText('Ada Lovelace')).toBeInTheDocument()
    expect(screen.getByText('@ada')).toBeInTheDocument()
    expect(screen.getByTestId('avatar-placeholder')).toBeInTheDocument()
    expect(screen.getByRole('link', { name: 'View on Vantorel' })).toHaveAttribute('href', `${API}/account`)
    fireEvent.click(screen.getByRole('button', { name: /Sign out/ }))
    expect(useAppStore.getState().isAuthenticated).toBe(false)
    expect(useAppStore.getState().toast).toMatchObject({ message: 'You have been logged out', type: 'info' })
    expect(screen.getByText('Sign in to manage your account')).toBeInTheDocument()
  })

  it('a user without a GitHub name shows no at-sign line and falls back for the name', () => {
    signedIn({ email: 'x@example.test' } as never)
    render(<SettingsPage />)
    expect(screen.getByText('User')).toBeInTheDocument()
    expect(screen.queryByText(/^@/)).toBeNull()
  })

  it('signs in with a code from the browser', async () => {
    fake
      .on('POST', `${API}/api/v1/oauth/token`, jsonResponse(200, { access_token: 'a1', refresh_token: 'r1', expires_in: 3600, scope: '' }))
      .on('GET', `${API}/api/v1/oauth/userinfo`, jsonResponse(200, { name: '', github_username: 'grace' }))
      .on('GET', () => true, jsonResponse(200, {}))
    render(<SettingsPage />)
    fireEvent.click(screen.getByRole('button', { name: /Login/ }))
    const field = await screen.findByPlaceholderText('Enter code')
    // The dialog moves focus once it has opened, which may be a frame after it is shown.
    await vi.waitFor(() => expect(field).toHaveFocus())
    expect(field).toHaveAttribute('maxLength', '8')
    const dialog = screen.getByRole('dialog')
    fireEvent.change(field, { target: { value: '   ' } })
    expect(within(dialog).getByRole('button', { name: 'Login' })).toBeDisabled()
    fireEvent.change(field, { target: { value: ' AB12CD ' } })
    await act(async () => {
      fireEvent.keyDown(field, { key: 'Enter' })
    })
    await vi.waitFor(() => expect(useAppStore.getState().toast).toMatchObject({ message: 'Welcome, grace!', type: 'success' }))
    expect(JSON.parse(fake.calls[0].body!).code).toBe('AB12CD')
    expect(bridge.callsOf('plugin:shell|open')[0].args).toEqual({ path: `${API}/web/auth/signin?callback=desktop` })
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(screen.getByText('@grace')).toBeInTheDocument()
  })

  it('a refused code keeps the dialog open with the code; cancel empties it', async () => {
    fake.on('POST', `${API}/api/v1/oauth/token`, jsonResponse(400, { error: 'invalid_grant' }))
    render(<SettingsPage />)
    fireEvent.click(screen.getByRole('button', { name: /Login/ }))
    const field = await screen.findByPlaceholderText('Enter code')
    fireEvent.change(field, { target: { value: 'BADCODE1' } })
    await act(async () => {
      fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Login' }))
    })
    await vi.waitFor(() => expect(useAppStore.getState().toast).toMatchObject({ message: 'Login failed. Please try again.', type: 'error' }))
    expect(screen.getByPlaceholderText('Enter code')).toHaveValue('BADCODE1')
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }))
    fireEvent.click(screen.getByRole('button', { name: /Login/ }))
    expect(await screen.findByPlaceholderText('Enter code')).toHaveValue('')
  })

  it('a browser that cannot open shows the error toast and no dialog', async () => {
    bridge.on('plugin:shell|open', () => {
      throw new Error('no browser')
    })
    render(<SettingsPage />)
    fireEvent.click(screen.getByRole('button', { name: /Login/ }))
    await vi.waitFor(() => expect(useAppStore.getState().toast).toMatchObject({ message: 'Failed to open browser', type: 'error' }))
    expect(screen.queryByRole('dialog')).toBeNull()
  })
})

describe('subscription section', () => {
  it.each([
    [{ tier: 'free', dailyUsed: 1 }, '1/2', '50%', 'FREE'],
    [{ tier: 'free', dailyUsed: 3 }, '0/2', '100%', 'FREE'],
    [{ tier: 'team', dailyUsed: 0 }, '2/2', '0%', 'FREE'],
    [{ tier: 'pro', dailyUsed: 5, subscriptionEnd: '2027-01-15T12:00:00Z' }, '45/50', '10%', 'PRO'],
  ])('%j shows %s, a %s bar and the plan %s', async (body, quota, bar, plan) => {
    signedIn()
    account(body)
    open('Subscription')
    expect(await screen.findByTestId('figure-Daily quota')).toHaveTextContent(quota)
    expect(screen.getByTestId('quota-bar')).toHaveStyle({ width: bar })
    expect(screen.getByTestId('figure-Plan')).toHaveTextContent(plan)
    if (plan === 'PRO') {
      expect(screen.getByText('Renews on Jan 15, 2027')).toBeInTheDocument()
      expect(screen.queryByText('Pro includes')).toBeNull()
    } else {
      expect(screen.getByText('Pro includes')).toBeInTheDocument()
      expect(screen.getByText('Upgrade to Pro - $9.99/mo')).toBeInTheDocument()
    }
  })

  it('writes the renewal date in the interface language, not the system one', async () => {
    await i18n.changeLanguage('zh')
    signedIn()
    account({ tier: 'pro', dailyUsed: 0, subscriptionEnd: '2027-01-15T12:00:00Z' })
    open('订阅')
    expect(await screen.findByText('续订日期 2027年1月15日')).toBeInTheDocument()
  })

  it('a failed account call shows the defaults; billing buttons open the billing page', async () => {
    signedIn()
    fake.on('GET', () => true, jsonResponse(500, {}))
    open('Subscription')
    expect(await screen.findByTestId('figure-Daily quota')).toHaveTextContent('2/2')
    expect(screen.getByTestId('figure-Credits')).toHaveTextContent('0')
    fireEvent.click(screen.getByRole('button', { name: /Buy more/ }))
    await vi.waitFor(() => expect(bridge.callsOf('plugin:shell|open')[0].args).toEqual({ path: `${API}/web/account/billing` }))
  })

  it('signed out asks to sign in', () => {
    open('Subscription')
    expect(screen.getByText('Sign in to view this section')).toBeInTheDocument()
    expect(fake.calls).toEqual([])
  })
})

describe('usage section', () => {
  it('totals the week and draws today full height, the other days low', async () => {
    signedIn()
    account({ tier: 'free', credits: 40, creditsUsedToday: 2, weeklyUsage: [{ date: utcDay(0), count: 3, credits_used: 2 }, { date: utcDay(8), count: 1 }] })
    open('Usage')
    expect(await screen.findByTestId('figure-This week')).toHaveTextContent('6')
    expect(screen.getByText('Used today: 2')).toBeInTheDocument()
    const heights = screen.getAllByTestId('week-bar').map((b) => b.style.height)
    expect(heights).toEqual(['5%', '5%', '5%', '5%', '5%', '5%', '100%'])
    fireEvent.click(screen.getByRole('button', { name: /View full usage/ }))
    await vi.waitFor(() => expect(bridge.callsOf('plugin:shell|open')[0].args).toEqual({ path: `${API}/web/account/usage` }))
  })
})

describe('quota and chart helpers', () => {
  it.each([
    ['pro', 50],
    ['free', 2],
    [undefined, 2],
    ['toString', 2],
  ])('quota of %s is %i', (tier, quota) => {
    expect(quotaForTier(tier)).toBe(quota)
  })

  it('an element older than the week counts in the scale but has no bar; bars have a floor of 10%', () => {
    const now = new Date()
    const bars = weekBars([{ date: utcDay(0), count: 1, credits_used: 0 }, { date: utcDay(8), count: 20, credits_used: 0 }], 'zh', now)
    expect(bars.map((b) => b.height)).toEqual([5, 5, 5, 5, 5, 5, 10])
    expect(bars[6].weekday).toBe('日一二三四五六'[now.getDay()])
  })
})
