// In-memory replies of the author commands; lives for the page's life, never persisted.

export const RESPONSE_CACHE_TTL_MS = 300_000

interface Entry {
  data: unknown
  timestamp: number
}

const responseCache = new Map<string, Entry>()

export function getCachedResponse<T = unknown>(key: string): T | null {
  const entry = responseCache.get(key)
  if (!entry) return null
  if (Date.now() - entry.timestamp > RESPONSE_CACHE_TTL_MS) {
    responseCache.delete(key)
    return null
  }
  return entry.data as T
}

// The commands pass the server's body through whatever its status, so an error body arrives as
// a reply; kept, it would answer every repeat for five minutes without asking again.
export function isCacheableReply(reply: unknown): boolean {
  if (typeof reply !== 'object' || reply === null || Array.isArray(reply)) return false
  const error = (reply as { error?: unknown }).error
  return error === undefined || error === null
}

export function setCachedResponse(key: string, data: unknown): void {
  responseCache.set(key, { data, timestamp: Date.now() })
}

export function clearResponseCache(prefix?: string): void {
  if (prefix) {
    for (const key of [...responseCache.keys()]) if (key.startsWith(prefix)) responseCache.delete(key)
  } else {
    responseCache.clear()
  }
  console.log('[Cache] Cleared:', prefix || 'all')
}

export function cachedKeys(): string[] {
  return [...responseCache.keys()]
}

// Debugging hook on the page's global object.
export function installCacheHook(target: Record<string, unknown> = globalThis as unknown as Record<string, unknown>): void {
  target.vantorelCache = { clear: clearResponseCache, list: cachedKeys }
}
