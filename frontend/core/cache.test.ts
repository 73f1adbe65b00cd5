import { cachedKeys, clearResponseCache, getCachedResponse, installCacheHook, setCachedResponse } from './cache'

describe('response cache', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    vi.setSystemTime(1_000_000)
    clearResponseCache()
  })
  afterEach(() => vi.useRealTimers())

  it('keeps an entry for exactly 300,000 ms and drops it one millisecond later', () => {
    setCachedResponse('kol:20:0:followers', { kols: [] })
    vi.setSystemTime(1_300_000)
    expect(getCachedResponse('kol:20:0:followers')).toEqual({ kols: [] })
    vi.setSystemTime(1_300_001)
    expect(getCachedResponse('kol:20:0:followers')).toBeNull()
    expect(cachedKeys()).not.toContain('kol:20:0:followers')
  })

  it('clears by prefix or whole, and says so on the console', () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    setCachedResponse('kol:20:0:followers', 1)
    setCachedResponse('kol-detail:alice:true:20', 2)
    clearResponseCache('kol-detail:')
    expect(cachedKeys()).toEqual(['kol:20:0:followers'])
    expect(log).toHaveBeenLastCalledWith('[Cache] Cleared:', 'kol-detail:')
    clearResponseCache()
    expect(cachedKeys()).toEqual([])
    expect(log).toHaveBeenLastCalledWith('[Cache] Cleared:', 'all')
    log.mockRestore()
  })

  it('puts a debugging hook that lists stale keys too', () => {
    const target: Record<string, any> = {}
    installCacheHook(target)
    setCachedResponse('a', 1)
    vi.setSystemTime(2_000_000)
    expect(target.vantorelCache.list()).toEqual(['a'])
    vi.spyOn(console, 'log').mockImplementation(() => {})
    target.vantorelCache.clear()
    expect(target.vantorelCache.list()).toEqual([])
  })
})
