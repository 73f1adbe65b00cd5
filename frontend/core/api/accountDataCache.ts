// In-memory cache of the signed-in user's account figures, wallet and API
// keys, shared by the settings sections for five minutes.
import type { AccountInfo, ApiKeyEntry, WalletInfo } from './authClient'

export const ACCOUNT_DATA_TTL_MS = 300_000

export interface CacheEntry<T> {
  data: T
  timestamp: number
}

export interface AccountDataCache {
  account: CacheEntry<AccountInfo> | null
  wallet: CacheEntry<WalletInfo> | null
  apiKeys: CacheEntry<ApiKeyEntry[]> | null
}

export const accountDataCache: AccountDataCache = { account: null, wallet: null, apiKeys: null }

export type AccountSlot = keyof AccountDataCache

// Bumped on every clear: a load that started before a clear (a sign-out,
// another sign-in) must not put the old account's figures back.
let generation = 0
const listeners = new Set<() => void>()

export function cacheGeneration(): number {
  return generation
}

export function isSlotStale(slot: AccountSlot, now = Date.now()): boolean {
  const entry = accountDataCache[slot]
  return !entry || now - entry.timestamp > ACCOUNT_DATA_TTL_MS
}

export function clearAccountDataCache(): void {
  accountDataCache.account = null
  accountDataCache.wallet = null
  accountDataCache.apiKeys = null
  generation += 1
  for (const l of [...listeners]) l()
}

/** Called after every clear; returns the unsubscribe function. */
export function onAccountDataCleared(listener: () => void): () => void {
  listeners.add(listener)
  return () => listeners.delete(listener)
}
