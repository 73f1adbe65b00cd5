import { createFakeFetch, jsonResponse, textResponse, type FakeFetch } from '../../test/fakeFetch'

vi.mock('../tokenVault', () => ({ whenTokensReady: () => Promise.resolve() }))
vi.mock('../bridge', () => ({ hostBridge: { open: vi.fn(async () => {}) } }))

import { hostBridge } from '../bridge'
import { useAppStore } from '../store'
import { getApiBaseUrl } from './buildSettings'
import {
  authFetch,
  completeSignIn,
  createApiKey,
  deleteApiKey,
  fetchAccount,
  fetchApiKeys,
  fetchCollections,
  fetchFavorites,
  fetchWallet,
  openSignInPage,
} from './authClient'

const API = getApiBaseUrl()
const TOKEN_URL = `${API}/api/v1/oauth/token`
const NOW = 1_800_000_000_000

let fake: FakeFetch

beforeEach(() => {
  fake = createFakeFetch()
  vi.stubGlobal('fetch', fake.fetch)
  vi.spyOn(Date, 'now').mockReturnValue(NOW)
  vi.spyOn(console, 'log').mockImplementation(() => {})
  useAppStore.getState().logout()
})
afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

function signIn(expiresAt: number | null = NOW + 3_600_000) {
  useAppStore.setState({ isAuthenticated: true, user: { name: 'Ada' }, accessToken: 'old', refreshToken: 'r1', tokenExpiresAt: expiresAt })
}

const refreshOk = (body: Record<string, unknown> = {}) => jsonResponse(200, { access_token: 'new', expires_in: 3600, scope: 's', ...body })

describe('signed out', () => {
  it.each([
    ['fetchFavorites', () => fetchFavorites()],
    ['fetchCollections', () => fetchCollections()],
    ['fetchAccount', () => fetchAccount()],
    ['fetchWallet', () => fetchWallet()],
    ['fetchApiKeys', () => fetchApiKeys()],
    ['createApiKey', () => createApiKey('k')],
    ['deleteApiKey', () => deleteApiKey('k1')],
  ])('%s fails with "Not authenticated" and sends nothing', async (_name, call) => {
    await expect(call()).rejects.toThrow('Not authenticated')
    expect(fake.calls).toEqual([])
  })
})

describe('token refresh', () => {
  it.each([
    [299_999, true],
    [300_001, false],
  ])('with the expiry %i ms ahead, refreshes first: %s', async (ahead, refreshes) => {
    signIn(NOW + ahead)
    fake.on('POST', TOKEN_URL, refreshOk()).on('GET', `${API}/api/v1/oauth/account`, jsonResponse(200, { tier: 'pro' }))
    await fetchAccount()
    expect(fake.callsTo('/oauth/token')).toHaveLength(refreshes ? 1 : 0)
    expect(fake.callsTo('/oauth/account')[0].headers.authorization).toBe(`Bearer ${refreshes ? 'new' : 'old'}`)
    if (refreshes) {
      expect(JSON.parse(fake.calls[0].body!)).toEqual({ grant_type: 'refresh_token', refresh_token: 'r1', client_id: 'vantorel-desktop' })
      expect(useAppStore.getState().tokenExpiresAt).toBe(NOW + 3_600_000)
    }
  })

  it.each([
    ['without a refresh token in the reply', {}],
    ['with a new refresh token in the reply', { refresh_token: 'r2' }],
  ])('keeps the stored refresh token %s', async (_name, extra) => {
    signIn(NOW)
    fake.on('POST', TOKEN_URL, refreshOk(extra)).on('GET', () => true, jsonResponse(200, { favorites: [] }))
    await fetchFavorites()
    expect(useAppStore.getState()).toMatchObject({ accessToken: 'new', refreshToken: 'r1' })
  })

  it('a reply without expires_in leaves the token expiring, so each request refreshes', async () => {
    signIn(null)
    fake.on('POST', TOKEN_URL, jsonResponse(200, { access_token: 'new' })).on('GET', () => true, jsonResponse(200, {}))
    await fetchAccount()
    await fetchAccount()
    expect(fake.callsTo('/oauth/token')).toHaveLength(2)
  })

  it('refreshes that start together send one request', async () => {
    signIn(NOW)
    fake.on('POST', TOKEN_URL, refreshOk()).on('GET', () => true, jsonResponse(200, {}))
    await Promise.all([fetchAccount(), fetchWallet(), fetchFavorites()])
    expect(fake.callsTo('/oauth/token')).toHaveLength(1)
    expect(fake.calls.filter((c) => c.method === 'GET').map((c) => c.headers.authorization)).toEqual(['Bearer new', 'Bearer new', 'Bearer new'])
  })

  it('a failed refresh signs out and the request is not sent', async () => {
    signIn(NOW)
    fake.on('POST', TOKEN_URL, jsonResponse(400, { error: 'invalid_grant' }))
    await expect(fetchAccount()).rejects.toThrow('Not authenticated')
    expect(useAppStore.getState()).toMatchObject({ isAuthenticated: false, accessToken: null, refreshToken: null })
    expect(fake.calls).toHaveLength(1)
  })
})

describe('a 401 reply', () => {
  it('refreshes and sends the same request once more with the new token', async () => {
    signIn()
    fake
      .on('POST', `${API}/api/v1/oauth/api-keys`, jsonResponse(401, {}), 1)
      .on('POST', TOKEN_URL, refreshOk())
      .on('POST', `${API}/api/v1/oauth/api-keys`, jsonResponse(200, { id: 'k', name: 'n', key_prefix: 'vk', key: 'vk_x' }))
    await expect(createApiKey('Laptop')).resolves.toMatchObject({ key: 'vk_x' })
    const [first, , second] = fake.calls
    expect(first.headers.authorization).toBe('Bearer old')
    expect(second.headers).toMatchObject({ authorization: 'Bearer new', 'content-type': 'application/json' })
    expect(second.body).toBe(first.body)
    expect(JSON.parse(second.body!)).toEqual({ name: 'Laptop' })
  })

  // A refused reply whose body would run to its bound: it is dropped, not left to its timers.
  it.each([
    ['the refresh works', refreshOk(), null],
    ['the refresh fails', textResponse(500, 'down'), 'Authentication failed'],
  ])('its body is dropped before anything else when %s', async (_when, refresh, failure) => {
    signIn()
    let dropped = false
    const endless = new ReadableStream<Uint8Array>({ pull: () => new Promise(() => {}), cancel: () => void (dropped = true) })
    const droppedAtRefresh: boolean[] = []
    const refreshed = (): Response => (droppedAtRefresh.push(dropped), refresh.clone())
    fake
      .on('GET', `${API}/api/v1/oauth/collections`, () => new Response(endless, { status: 401 }), 1)
      .on('POST', TOKEN_URL, refreshed)
      .on('GET', `${API}/api/v1/oauth/collections`, jsonResponse(200, { collections: [] }))
    const call = authFetch(`${API}/api/v1/oauth/collections`)
    if (failure) await expect(call).rejects.toThrow(failure)
    else await expect(call).resolves.toMatchObject({ status: 200 })
    expect(droppedAtRefresh).toEqual([true])
  })

  it('a second 401 goes back to the caller, whose own message follows', async () => {
    signIn()
    fake.on('GET', `${API}/api/v1/oauth/favorites`, jsonResponse(401, {})).on('POST', TOKEN_URL, refreshOk())
    await expect(fetchFavorites()).rejects.toThrow('Failed to fetch favorites')
    expect(fake.callsTo('/favorites')).toHaveLength(2)
    expect(useAppStore.getState().isAuthenticated).toBe(true)
  })

  it('with a refresh that fails, fails with "Authentication failed" and signs out', async () => {
    signIn()
    fake.on('GET', () => true, jsonResponse(401, {})).on('POST', TOKEN_URL, textResponse(500, 'down'))
    await expect(authFetch(`${API}/api/v1/oauth/collections`)).rejects.toThrow('Authentication failed')
    expect(useAppStore.getState().isAuthenticated).toBe(false)
  })
})

describe('account calls', () => {
  it.each([
    ['fetchApiKeys: a 403 with an error text', () => fetchApiKeys(), jsonResponse(403, { error: 'Keys are disabled for this plan' }), 'Keys are disabled for this plan'],
    ['fetchApiKeys: a 500 that is not JSON', () => fetchApiKeys(), textResponse(500, '<html>'), 'Failed to fetch API keys (500)'],
    ['fetchApiKeys: an empty error text', () => fetchApiKeys(), jsonResponse(502, { error: '' }), 'Failed to fetch API keys (502)'],
    ['createApiKey: an error reply without error', () => createApiKey('x'), jsonResponse(400, { message: 'nope' }), 'Failed to create API key'],
    ['deleteApiKey', () => deleteApiKey('k1'), jsonResponse(404, { error: 'Key not found' }), 'Failed to delete API key'],
    ['fetchCollections', () => fetchCollections(), jsonResponse(500, {}), 'Failed to fetch collections'],
    ['fetchAccount', () => fetchAccount(), jsonResponse(500, {}), 'Failed to fetch account info'],
    ['fetchWallet', () => fetchWallet(), jsonResponse(500, {}), 'Failed to fetch wallet'],
  ])('%s', async (_name, call, response, message) => {
    signIn()
    fake.on('*', () => true, response)
    await expect(call()).rejects.toThrow(message)
  })

  it('favorites and collections answer an empty list when the member is absent', async () => {
    signIn()
    fake.on('GET', () => true, jsonResponse(200, {}))
    expect(await fetchFavorites()).toEqual([])
    expect(await fetchCollections()).toEqual([])
  })

  it('deleteApiKey sends DELETE to the key path', async () => {
    signIn()
    fake.on('DELETE', `${API}/api/v1/oauth/api-keys/key-7`, jsonResponse(200, { success: true }))
    expect(await deleteApiKey('key-7')).toEqual({ success: true })
  })
})

describe('sign-in', () => {
  const exchange = () => fake.on('POST', TOKEN_URL, jsonResponse(200, { access_token: 'a1', refresh_token: 'r9', expires_in: 60, scope: 's' }))

  it('opens the sign-in page in the browser', async () => {
    await openSignInPage()
    expect(hostBridge.open).toHaveBeenCalledWith(`${API}/web/auth/signin?callback=desktop`)
  })

  it('stores the session and the lists; a failed favorites request keeps the old favorites', async () => {
    const oldFavorites = [{ id: 'f0', skill_id: 's0', skill: {} as never }]
    useAppStore.setState({ favorites: oldFavorites })
    exchange()
      .on('GET', `${API}/api/v1/oauth/userinfo`, jsonResponse(200, { github_username: 'ada' }))
      .on('GET', `${API}/api/v1/oauth/favorites`, textResponse(500, 'down'))
      .on('GET', `${API}/api/v1/oauth/collections`, jsonResponse(200, { collections: [{ id: 'c1', name: 'C', description: '', skills: [] }] }))
    expect(await completeSignIn('  ABCD1234 ')).toEqual({ github_username: 'ada' })
    expect(JSON.parse(fake.calls[0].body!)).toEqual({ grant_type: 'authorization_code', code: 'ABCD1234', client_id: 'vantorel-desktop', redirect_uri: 'desktop://callback' })
    expect(fake.callsTo('/userinfo')[0].headers.authorization).toBe('Bearer a1')
    expect(useAppStore.getState()).toMatchObject({
      isAuthenticated: true,
      accessToken: 'a1',
      refreshToken: 'r9',
      tokenExpiresAt: NOW + 60_000,
      favorites: oldFavorites,
      collections: [{ id: 'c1' }],
    })
  })

  it.each([
    ['a refused code', () => fake.on('POST', TOKEN_URL, jsonResponse(400, { error: 'invalid_grant' })), 'Invalid code'],
    ['a failed user-info request', () => exchange().on('GET', () => true, jsonResponse(401, {})), 'Failed to get user info'],
    ['a user-info reply that is a list', () => exchange().on('GET', () => true, jsonResponse(200, [{ name: 'Ada' }])), 'Failed to get user info'],
    ['a user-info reply that is not JSON', () => exchange().on('GET', () => true, textResponse(200, '<html>')), 'Failed to get user info'],
  ])('%s stores nothing', async (_name, arrange, message) => {
    arrange()
    await expect(completeSignIn('ABCD1234')).rejects.toThrow(message)
    expect(useAppStore.getState()).toMatchObject({ isAuthenticated: false, accessToken: null })
  })

  it('drops a user-info field of the wrong kind, so the user is stored and greeted by what can be read', async () => {
    exchange()
      .on('GET', `${API}/api/v1/oauth/userinfo`, jsonResponse(200, { name: { first: 'Ada' }, github_username: 'ada', avatar_url: ['x'], email: 5 }))
      .on('GET', () => true, jsonResponse(200, {}))
    expect(await completeSignIn('ABCD1234')).toEqual({ github_username: 'ada' })
    expect(useAppStore.getState().user).toEqual({ github_username: 'ada' })
  })
})
