// The way out of the app fault panel: sign out, clear what was stored, and load the front end anew.
// The first use clears the stored account; when the fault comes back with no account stored, the
// next use clears the stored page state too, so nothing saved can keep the window faulting.
import { isRecord } from './records'
import { STORE_KEY, STORE_VERSION, useAppStore } from './store'
import { forgetTokens } from './tokenVault'

const ACCOUNT_KEYS = ['isAuthenticated', 'user', 'tokenExpiresAt', 'favorites', 'collections']
// A host that does not answer must not keep the user in the fault.
const FORGET_BOUND_MS = 3000

function storedState(): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(window.localStorage.getItem(STORE_KEY) ?? 'null')
    return isRecord(value) && isRecord(value.state) ? value.state : null
  } catch {
    return null
  }
}

/** True while an account is held, in the store or in what it stored. */
export function hasStoredAccount(): boolean {
  const stored = storedState()
  let held = false
  try {
    const s = useAppStore.getState()
    held = s.isAuthenticated || s.user !== null
  } catch {
    // the store itself may be what failed
  }
  return held || (stored !== null && (stored.isAuthenticated === true || (stored.user !== undefined && stored.user !== null)))
}

function clearStored(account: boolean): void {
  try {
    const state = account ? storedState() : null
    if (!state) {
      window.localStorage.removeItem(STORE_KEY)
      return
    }
    for (const key of ACCOUNT_KEYS) delete state[key]
    window.localStorage.setItem(STORE_KEY, JSON.stringify({ state, version: STORE_VERSION }))
  } catch {
    // storage unavailable: nothing stored to clear
  }
}

export async function startAgain(load: () => void = () => window.location.replace('/')): Promise<void> {
  const account = hasStoredAccount()
  try {
    useAppStore.getState().logout()
  } catch {
    // cleared below all the same
  }
  clearStored(account)
  let timer: ReturnType<typeof setTimeout> | undefined
  await Promise.race([
    forgetTokens().catch(() => {}),
    new Promise<void>((resolve) => {
      timer = setTimeout(resolve, FORGET_BOUND_MS)
    }),
  ])
  clearTimeout(timer)
  load()
}
