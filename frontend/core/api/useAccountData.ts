// View hook over the account-data cache: each view keeps its own copy of
// the figures and its own loading and error state.
import { useCallback, useEffect, useRef, useState } from 'react'
import { useAppStore } from '../store'
import { fetchAccount, fetchApiKeys, fetchWallet, type AccountInfo, type ApiKeyEntry, type WalletInfo } from './authClient'
import {
  accountDataCache,
  cacheGeneration,
  clearAccountDataCache,
  isSlotStale,
  onAccountDataCleared,
  type AccountSlot,
} from './accountDataCache'

// A sign-out, or a sign-in after one, empties the cache so one account never
// sees another's plan, credits or keys.
let watchingSession = false
function watchSession(): void {
  if (watchingSession) return
  watchingSession = true
  useAppStore.subscribe((state, prev) => {
    // A token refresh keeps the refresh token; a new session brings a new one.
    if (state.isAuthenticated !== prev.isAuthenticated || state.refreshToken !== prev.refreshToken) clearAccountDataCache()
  })
}

export function useAccountData() {
  watchSession()
  const [accountData, setAccountData] = useState<AccountInfo | null>(() => accountDataCache.account?.data ?? null)
  const [walletData, setWalletData] = useState<WalletInfo | null>(() => accountDataCache.wallet?.data ?? null)
  const [apiKeys, setApiKeys] = useState<ApiKeyEntry[]>(() => accountDataCache.apiKeys?.data ?? [])
  const [running, setRunning] = useState(0)
  const [error, setError] = useState<string | null>(null)
  const inFlight = useRef<Partial<Record<AccountSlot, boolean>>>({})
  const mounted = useRef(true)

  useEffect(() => {
    mounted.current = true
    const off = onAccountDataCleared(() => {
      setAccountData(null)
      setWalletData(null)
      setApiKeys([])
    })
    return () => {
      mounted.current = false
      off()
    }
  }, [])

  const load = useCallback(
    async <T,>(slot: AccountSlot, force: boolean, fetcher: () => Promise<T>, current: () => T, setView: (v: T) => void, failed: () => T): Promise<T> => {
      const entry = accountDataCache[slot] as { data: T } | null
      if (!force && !isSlotStale(slot) && entry) {
        setView(entry.data)
        return entry.data
      }
      if (inFlight.current[slot]) return current()
      inFlight.current[slot] = true
      const started = cacheGeneration()
      // One flag for all slots: it stays set while any load of this view runs.
      const counted = mounted.current
      if (counted) {
        setRunning((n) => n + 1)
        setError(null)
      }
      try {
        const data = await fetcher()
        if (started !== cacheGeneration()) return failed()
        ;(accountDataCache[slot] as { data: T; timestamp: number } | null) = { data, timestamp: Date.now() }
        if (mounted.current) setView(data)
        return data
      } catch (err) {
        if (mounted.current) setError(err instanceof Error ? err.message : String(err))
        return failed()
      } finally {
        inFlight.current[slot] = false
        if (counted) setRunning((n) => n - 1)
      }
    },
    [],
  )

  const latest = useRef({ accountData, walletData, apiKeys })
  latest.current = { accountData, walletData, apiKeys }

  const loadAccountData = useCallback(
    (force = false) => load<AccountInfo | null>('account', force, fetchAccount, () => latest.current.accountData, setAccountData, () => null),
    [load],
  )
  const loadWalletData = useCallback(
    (force = false) => load<WalletInfo | null>('wallet', force, fetchWallet, () => latest.current.walletData, setWalletData, () => null),
    [load],
  )
  const loadApiKeys = useCallback(
    (force = false) =>
      load<ApiKeyEntry[]>('apiKeys', force, async () => (await fetchApiKeys()).keys ?? [], () => latest.current.apiKeys, setApiKeys, () => []),
    [load],
  )
  const loadAll = useCallback(
    async (force = false) => {
      await Promise.all([loadAccountData(force), loadWalletData(force), loadApiKeys(force)])
    },
    [loadAccountData, loadWalletData, loadApiKeys],
  )
  const clearCache = useCallback(() => clearAccountDataCache(), [])
  const invalidateApiKeys = useCallback(() => {
    accountDataCache.apiKeys = null
  }, [])

  return {
    accountData,
    walletData,
    apiKeys,
    loading: running > 0,
    error,
    loadAccountData,
    loadWalletData,
    loadApiKeys,
    loadAll,
    clearCache,
    invalidateApiKeys,
    isAccountStale: isSlotStale('account'),
    isWalletStale: isSlotStale('wallet'),
    isApiKeysStale: isSlotStale('apiKeys'),
  }
}
