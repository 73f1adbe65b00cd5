// Keeps the access and refresh tokens in the desktop's Secret Service (host plug-in "secrets").
// Where no Secret Service answers, tokens live in memory for this session only.
import { invoke } from './bridge'
import i18n from './i18n'
import { showToast, takeLegacyTokens, useAppStore, type ToastState } from './store'

const ACCESS = 'access_token'
const REFRESH = 'refresh_token'

export type VaultState = 'unknown' | 'available' | 'unavailable'

let vaultState: VaultState = 'unknown'
let ready: Promise<void> | null = null
let writes: Promise<unknown> = Promise.resolve()
let warned = false
let unwatch: (() => void) | null = null

export function getVaultState(): VaultState {
  return vaultState
}

async function readSecret(key: string): Promise<string | null> {
  const value = await invoke<string | null>('plugin:secrets|get', { key })
  return typeof value === 'string' ? value : null
}

// Writes run one after another so a sign-out never lands before the sign-in it follows.
function queueWrite(key: string, value: string | null): void {
  writes = writes
    .then(() => (value === null ? invoke('plugin:secrets|delete', { key }) : invoke('plugin:secrets|set', { key, value })))
    .catch((e) => {
      console.error(`[tokenVault] Failed to store ${key}:`, e)
      // The service answered reads but cannot keep this session (no keyring, say): memory only.
      vaultState = 'unavailable'
      if (value !== null) warnNotSaved()
    })
}

// The notice waits for a free toast slot and comes back if another toast replaces it before it closes
// (the sign-in's welcome follows right after the tokens are handed over).
let notice: ToastState | null = null
let noticePending = false
let unwatchNotice: (() => void) | null = null

function showNotice(): void {
  showToast(i18n.t('session.tokensNotSaved'), 'warning')
  notice = useAppStore.getState().toast
}

function warnNotSaved(): void {
  if (warned) return
  warned = true
  noticePending = true
  unwatchNotice = useAppStore.subscribe((state, prev) => {
    if (!noticePending || state.toast !== null || prev.toast === null) return
    if (prev.toast === notice) {
      noticePending = false
      unwatchNotice?.()
    } else {
      showNotice()
    }
  })
  if (useAppStore.getState().toast === null) showNotice()
}

function watchTokens(): void {
  unwatch?.()
  unwatch = useAppStore.subscribe((state, prev) => {
    if (state.accessToken === prev.accessToken && state.refreshToken === prev.refreshToken) return
    if (vaultState === 'unavailable') {
      if (state.refreshToken || state.accessToken) warnNotSaved()
      return
    }
    if (state.accessToken !== prev.accessToken) queueWrite(ACCESS, state.accessToken)
    if (state.refreshToken !== prev.refreshToken) queueWrite(REFRESH, state.refreshToken)
  })
}

async function restore(): Promise<void> {
  const legacy = takeLegacyTokens()
  let access: string | null = null
  let refresh: string | null = null
  try {
    ;[access, refresh] = await Promise.all([readSecret(ACCESS), readSecret(REFRESH)])
    vaultState = 'available'
  } catch (e) {
    vaultState = 'unavailable'
    console.warn('[tokenVault] Secret Service unavailable; tokens kept for this session only:', e)
  }

  const now = useAppStore.getState()
  if (now.accessToken || now.refreshToken) {
    // A sign-in finished while the tokens were being read: its tokens win.
    if (vaultState === 'available') {
      queueWrite(ACCESS, now.accessToken)
      queueWrite(REFRESH, now.refreshToken)
    } else {
      warnNotSaved()
    }
    watchTokens()
    return
  }

  if (legacy && !access && !refresh) {
    access = legacy.accessToken
    refresh = legacy.refreshToken
    if (vaultState === 'available') {
      if (access) queueWrite(ACCESS, access)
      if (refresh) queueWrite(REFRESH, refresh)
    }
  }

  const store = useAppStore.getState()
  // Setting state rewrites the plain value, which drops any tokens an older version left there.
  useAppStore.setState({ accessToken: access, refreshToken: refresh })
  if (store.isAuthenticated && !access && !refresh) {
    // The session's tokens are gone (no Secret Service last time): the user signs in again.
    useAppStore.getState().logout()
  } else if (vaultState === 'unavailable' && (access || refresh)) {
    warnNotSaved()
  }
  watchTokens()
}

// Starts the read-back once; server calls await it so none runs before the tokens are known.
export function whenTokensReady(): Promise<void> {
  if (!ready) ready = restore()
  return ready
}

/** Deletes both stored tokens, whatever the store holds; resolves once the host has answered. */
export function forgetTokens(): Promise<void> {
  queueWrite(ACCESS, null)
  queueWrite(REFRESH, null)
  return tokenWritesSettled()
}

// Resolves when every queued token write has reached the host.
export function tokenWritesSettled(): Promise<void> {
  return writes.then(() => undefined)
}
