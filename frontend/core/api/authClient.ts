// Session client of the maker's server: bearer requests with token refresh,
// the sign-in code exchange and the account calls.
import { useAppStore } from '../store'
import { hostBridge } from '../bridge'
import { whenTokensReady } from '../tokenVault'
import type { FavoriteEntry, SkillCollection, UserInfo } from '../types'
import { getApiBaseUrl } from './buildSettings'
import { boundedFetch, SMALL_CALL, type RequestBound } from './requestBound'
import { clearAccountDataCache } from './accountDataCache'
import { checkAccount, checkApiKey, checkApiKeys, isRecord, text, checkUserInfo, checkWallet, jsonOf, unreadableReply, type AccountRecord, type ApiKeyRecord, type WalletRecord } from '../records'

export const CLIENT_ID = 'vantorel-desktop'
export const REDIRECT_URI = 'desktop://callback'
export const REFRESH_WINDOW_MS = 300_000

export interface OAuthTokenReply {
  access_token: string
  refresh_token: string
  expires_in: number
  scope: string
}

export interface AuthTokens {
  accessToken: string
  refreshToken: string
  expiresIn: number
  scope: string
}

export type { FavoriteEntry, SkillCollection, UserInfo }

export type AccountInfo = AccountRecord
export type WeeklyUsageEntry = NonNullable<AccountRecord['weeklyUsage']>[number]
export type WalletInfo = WalletRecord
export type ApiKeyEntry = ApiKeyRecord

const api = (path: string) => `${getApiBaseUrl()}${path}`
const JSON_HEADERS = { 'Content-Type': 'application/json' }

/** True when there is no usable expiry, or it is less than five minutes away. */
export function isTokenExpiring(): boolean {
  const expiresAt = useAppStore.getState().tokenExpiresAt
  if (expiresAt == null || !Number.isFinite(expiresAt)) return true
  return Date.now() > expiresAt - REFRESH_WINDOW_MS
}

let refreshing: Promise<boolean> | null = null

async function refreshOnce(): Promise<boolean> {
  const store = useAppStore.getState()
  const refreshToken = store.refreshToken
  if (!refreshToken) {
    console.log('No refresh token available')
    store.logout()
    return false
  }
  try {
    const res = await boundedFetch(api('/api/v1/oauth/token'), {
      method: 'POST',
      headers: JSON_HEADERS,
      body: JSON.stringify({ grant_type: 'refresh_token', refresh_token: refreshToken, client_id: CLIENT_ID }),
    })
    if (!res.ok) {
      console.log('Token refresh failed:', res.status)
      useAppStore.getState().logout()
      return false
    }
    const reply = (await res.json()) as OAuthTokenReply
    // The stored refresh token stays, whatever the reply carries.
    useAppStore.getState().updateTokens(reply.access_token, Date.now() + reply.expires_in * 1000)
    console.log('Token refreshed successfully')
    return true
  } catch (err) {
    console.log('Token refresh error:', err)
    useAppStore.getState().logout()
    return false
  }
}

/** Refreshes the access token; refreshes that start together share one request. */
export function refreshAccessToken(): Promise<boolean> {
  if (!refreshing) {
    refreshing = refreshOnce().finally(() => {
      refreshing = null
    })
  }
  return refreshing
}

export async function getValidAccessToken(): Promise<string | null> {
  // No request goes out before the stored tokens have been read back.
  await whenTokensReady()
  const state = useAppStore.getState()
  if (!state.isAuthenticated || !state.accessToken) return null
  if (isTokenExpiring()) {
    if (!(await refreshAccessToken())) return null
    return useAppStore.getState().accessToken
  }
  return state.accessToken
}

function withBearer(init: RequestInit, token: string): RequestInit {
  const headers = new Headers(init.headers ?? {})
  headers.set('Authorization', `Bearer ${token}`)
  return { ...init, headers }
}

/** `bound` is a small call's unless the request carries a skill's files. */
export async function authFetch(url: string, init: RequestInit = {}, bound: RequestBound = SMALL_CALL): Promise<Response> {
  const token = await getValidAccessToken()
  if (!token) throw new Error('Not authenticated')
  const res = await boundedFetch(url, withBearer(init, token), bound)
  if (res.status !== 401) return res
  // Nothing of the refused reply is read: dropping it ends the request and its timers now.
  void res.body?.cancel().catch(() => {})
  console.log('Got 401, attempting token refresh...')
  if (!(await refreshAccessToken())) throw new Error('Authentication failed')
  const fresh = useAppStore.getState().accessToken
  if (!fresh) throw new Error('Authentication failed')
  return boundedFetch(url, withBearer(init, fresh), bound)
}

export async function exchangeAuthCode(code: string): Promise<AuthTokens> {
  const res = await boundedFetch(api('/api/v1/oauth/token'), {
    method: 'POST',
    headers: JSON_HEADERS,
    body: JSON.stringify({ grant_type: 'authorization_code', code, client_id: CLIENT_ID, redirect_uri: REDIRECT_URI }),
  })
  if (!res.ok) throw new Error('Invalid code')
  const reply = (await res.json()) as OAuthTokenReply
  return { accessToken: reply.access_token, refreshToken: reply.refresh_token, expiresIn: reply.expires_in, scope: reply.scope }
}

export async function fetchUserInfo(accessToken: string, failure = 'Failed to get user info'): Promise<UserInfo> {
  const res = await boundedFetch(api('/api/v1/oauth/userinfo'), { headers: { Authorization: `Bearer ${accessToken}` } })
  if (!res.ok) throw new Error(failure)
  // A reply that is not a user record is refused like a failed request; a field of the wrong kind is dropped.
  let body: unknown
  try {
    body = await res.json()
  } catch {
    throw new Error(failure)
  }
  const user = checkUserInfo(body)
  if (!user) throw new Error(failure)
  return user
}

async function okJson<T>(res: Response, message: string): Promise<T> {
  if (!res.ok) throw new Error(message)
  return (await res.json()) as T
}

// The reply's `error` when present and not empty, else the fixed text.
async function errorOf(res: Response, fixed: string): Promise<Error> {
  try {
    const body = (await res.json()) as { error?: unknown }
    if (typeof body?.error === 'string' && body.error) return new Error(body.error)
  } catch {
    // not JSON: the fixed text
  }
  return new Error(fixed)
}

export async function fetchFavorites(): Promise<FavoriteEntry[]> {
  const body = await okJson<{ favorites?: FavoriteEntry[] }>(await authFetch(api('/api/v1/oauth/favorites')), 'Failed to fetch favorites')
  return body.favorites ?? []
}

export async function fetchCollections(): Promise<SkillCollection[]> {
  const body = await okJson<{ collections?: SkillCollection[] }>(await authFetch(api('/api/v1/oauth/collections')), 'Failed to fetch collections')
  return body.collections ?? []
}

// A record through its check; one that cannot be read at all is refused.
function readable<T>(record: T | null): T {
  if (record === null) throw unreadableReply()
  return record
}

export async function fetchAccount(): Promise<AccountInfo> {
  return readable(checkAccount(await okJson<unknown>(await authFetch(api('/api/v1/oauth/account')), 'Failed to fetch account info')))
}

export async function fetchWallet(): Promise<WalletInfo> {
  return readable(checkWallet(await okJson<unknown>(await authFetch(api('/api/v1/oauth/wallet')), 'Failed to fetch wallet')))
}

export async function fetchApiKeys(): Promise<{ keys: ApiKeyEntry[] }> {
  const res = await authFetch(api('/api/v1/oauth/api-keys'))
  if (!res.ok) throw await errorOf(res, `Failed to fetch API keys (${res.status})`)
  return { keys: checkApiKeys(await jsonOf(res)) }
}

export async function createApiKey(name: string): Promise<ApiKeyEntry & { key: string }> {
  const res = await authFetch(api('/api/v1/oauth/api-keys'), { method: 'POST', headers: JSON_HEADERS, body: JSON.stringify({ name }) })
  if (!res.ok) throw await errorOf(res, 'Failed to create API key')
  // The key is shown once, so a reply without it as text is refused rather than half shown.
  const reply: unknown = await res.json()
  const entry = checkApiKey(reply)
  const key = isRecord(reply) ? text(reply.key) : undefined
  if (!entry || !key) throw unreadableReply()
  return { ...entry, key }
}

export async function deleteApiKey(id: string): Promise<unknown> {
  return okJson<unknown>(await authFetch(api(`/api/v1/oauth/api-keys/${id}`), { method: 'DELETE' }), 'Failed to delete API key')
}

export function signInPageUrl(): string {
  return api('/web/auth/signin?callback=desktop')
}

export async function openSignInPage(): Promise<void> {
  await hostBridge.open(signInPageUrl())
}

async function listOrNull<T>(path: string, member: string, token: string): Promise<T[] | null> {
  try {
    const res = await boundedFetch(api(path), { headers: { Authorization: `Bearer ${token}` } })
    if (!res.ok) return null
    const body = (await res.json()) as Record<string, unknown>
    return (body?.[member] as T[] | undefined) ?? []
  } catch {
    return null
  }
}

/** Exchanges a sign-in code, stores the session and the user's lists. */
// A caller may word the failure of the user-info step in its own texts.
export async function completeSignIn(code: string, userInfoFailed?: string): Promise<UserInfo> {
  const tokens = await exchangeAuthCode(code.trim())
  const expiresAt = Date.now() + tokens.expiresIn * 1000
  const user = await fetchUserInfo(tokens.accessToken, userInfoFailed)
  // Figures cached for a previous account must not show for this one.
  clearAccountDataCache()
  useAppStore.getState().login(user, { accessToken: tokens.accessToken, refreshToken: tokens.refreshToken, expiresAt })
  const [favorites, collections] = await Promise.all([
    listOrNull<FavoriteEntry>('/api/v1/oauth/favorites', 'favorites', tokens.accessToken),
    listOrNull<SkillCollection>('/api/v1/oauth/collections', 'collections', tokens.accessToken),
  ])
  if (favorites) useAppStore.getState().setFavorites(favorites)
  if (collections) useAppStore.getState().setCollections(collections)
  return user
}

/** The name a greeting uses: name, else GitHub user name, else the fallback. */
export function displayName(user: UserInfo | null | undefined, fallback: string): string {
  return user?.name || user?.github_username || fallback
}

export const authClient = {
  getApiBaseUrl,
  isTokenExpiring,
  refreshAccessToken,
  getValidAccessToken,
  authFetch,
  exchangeAuthCode,
  fetchUserInfo,
  fetchFavorites,
  fetchCollections,
  fetchAccount,
  fetchApiKeys,
  createApiKey,
  deleteApiKey,
  fetchWallet,
  openSignInPage,
  completeSignIn,
}
