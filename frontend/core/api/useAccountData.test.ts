import { act, renderHook, waitFor } from '@testing-library/react'

vi.mock('./authClient', () => ({ fetchAccount: vi.fn(), fetchWallet: vi.fn(), fetchApiKeys: vi.fn() }))

import { useAppStore } from '../store'
import { fetchAccount, fetchApiKeys, fetchWallet } from './authClient'
import { accountDataCache, clearAccountDataCache } from './accountDataCache'
import { useAccountData } from './useAccountData'

const account = vi.mocked(fetchAccount)
const wallet = vi.mocked(fetchWallet)
const keys = vi.mocked(fetchApiKeys)

function deferred<T>() {
  let resolve!: (v: T) => void
  let reject!: (e: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

beforeEach(() => {
  vi.resetAllMocks()
  clearAccountDataCache()
  useAppStore.setState({ isAuthenticated: true, refreshToken: 'r1', accessToken: 'a1' })
})

it('a second load within five minutes sends no request; force always does', async () => {
  account.mockResolvedValue({ tier: 'pro' })
  const { result } = renderHook(() => useAccountData())
  await act(() => result.current.loadAccountData())
  await act(() => result.current.loadAccountData())
  expect(account).toHaveBeenCalledTimes(1)
  await act(() => result.current.loadAccountData(true))
  expect(account).toHaveBeenCalledTimes(2)
  expect(result.current.accountData).toEqual({ tier: 'pro' })

  // Another view mounting now shows the figures without a request.
  const other = renderHook(() => useAccountData())
  expect(other.result.current.accountData).toEqual({ tier: 'pro' })
  expect(other.result.current.isAccountStale).toBe(false)
})

it('a failed key load answers an empty list, sets the error and keeps the list shown', async () => {
  keys.mockResolvedValueOnce({ keys: [{ id: 'k1', name: 'Laptop', key_prefix: 'vk_1' }] })
  keys.mockRejectedValueOnce(new Error('Failed to fetch API keys (500)'))
  const { result } = renderHook(() => useAccountData())
  await act(() => result.current.loadApiKeys())
  let answer: unknown
  await act(async () => {
    answer = await result.current.loadApiKeys(true)
  })
  expect(answer).toEqual([])
  expect(result.current.error).toBe('Failed to fetch API keys (500)')
  expect(result.current.apiKeys.map((k) => k.id)).toEqual(['k1'])
  expect(accountDataCache.apiKeys?.data.map((k) => k.id)).toEqual(['k1'])
})

it('after invalidateApiKeys the next load sends a request', async () => {
  keys.mockResolvedValue({ keys: [] })
  const { result } = renderHook(() => useAccountData())
  await act(() => result.current.loadApiKeys())
  act(() => result.current.invalidateApiKeys())
  await act(() => result.current.loadApiKeys())
  expect(keys).toHaveBeenCalledTimes(2)
})

it('stays loading until every load it started has ended', async () => {
  const slow = deferred<{ tier: string }>()
  account.mockReturnValue(slow.promise)
  wallet.mockResolvedValue({ balance: 1, currency: 'USD' })
  keys.mockResolvedValue({ keys: [] })
  const { result } = renderHook(() => useAccountData())
  let all!: Promise<void>
  act(() => {
    all = result.current.loadAll()
  })
  await waitFor(() => expect(result.current.walletData).not.toBeNull())
  expect(result.current.loading).toBe(true)
  await act(async () => {
    slow.resolve({ tier: 'free' })
    await all
  })
  expect(result.current.loading).toBe(false)
})

it('a second load of the same slot by the same view waits for the first', async () => {
  const slow = deferred<{ tier: string }>()
  account.mockReturnValue(slow.promise)
  const { result } = renderHook(() => useAccountData())
  let first!: Promise<unknown>
  let second!: Promise<unknown>
  act(() => {
    first = result.current.loadAccountData()
    second = result.current.loadAccountData()
  })
  await act(async () => {
    slow.resolve({ tier: 'pro' })
    await first
  })
  expect(await second).toBeNull()
  expect(account).toHaveBeenCalledTimes(1)
})

it('signing out empties the cache and the view, and a load still running is not kept', async () => {
  account.mockResolvedValueOnce({ tier: 'pro', credits: 900 })
  const { result } = renderHook(() => useAccountData())
  await act(() => result.current.loadAccountData())
  const late = deferred<{ tier: string }>()
  account.mockReturnValueOnce(late.promise)
  let running!: Promise<unknown>
  act(() => {
    running = result.current.loadAccountData(true)
  })
  act(() => useAppStore.getState().logout())
  expect(result.current.accountData).toBeNull()
  await act(async () => {
    late.resolve({ tier: 'pro' })
    await running
  })
  expect(accountDataCache.account).toBeNull()
  expect(result.current.accountData).toBeNull()

  // The next account's sign-in loads its own figures.
  account.mockResolvedValueOnce({ tier: 'free' })
  act(() => useAppStore.getState().login({ name: 'Grace' }, { accessToken: 'a2', refreshToken: 'r2', expiresAt: Date.now() + 3_600_000 }))
  await act(() => result.current.loadAccountData())
  expect(result.current.accountData).toEqual({ tier: 'free' })
})
