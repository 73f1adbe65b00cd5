// Every server call ends: a server that sends headers and then nothing more, or never answers
// at all, is given up at the call's bound, and the call fails instead of waiting on.
vi.mock('../tokenVault', () => ({ whenTokensReady: () => Promise.resolve() }))
vi.mock('../bridge', () => ({ hostBridge: { open: vi.fn(async () => {}) } }))

import { useAppStore } from '../store'
import { authFetch, exchangeAuthCode, fetchFavorites, fetchUserInfo, refreshAccessToken } from './authClient'
import { enhanceText, generateSkill, listUserSkills, putSignedUpload } from './contentApi'
import { LONG_REQUEST_MS, REQUEST_MS } from './requestBound'

// A server that answers with headers and then never ends its body, or never answers: both end
// only when the request's signal fires, as a real fetch does.
function silentServer(headersFirst: boolean) {
  const signals: AbortSignal[] = []
  vi.stubGlobal(
    'fetch',
    vi.fn(async (_url: string, init?: RequestInit) => {
      const signal = init?.signal
      if (!signal) throw new Error('a request without a bound')
      signals.push(signal)
      const ended = new Promise<never>((_, reject) => signal.addEventListener('abort', () => reject(signal.reason)))
      if (!headersFirst) return ended
      const body = new ReadableStream<Uint8Array>({ pull: () => ended })
      return new Response(body, { status: 200, headers: { 'Content-Type': 'application/json' } })
    }),
  )
  return signals
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
  vi.spyOn(console, 'log').mockImplementation(() => {})
  useAppStore.setState({ isAuthenticated: true, user: { name: 'Ada' }, accessToken: 'a', refreshToken: 'r', tokenExpiresAt: Date.now() + 3_600_000 })
})
afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

const noEvents = () => {}
const request = { description: 'd', category: 'c', context: { tool: 'claude' as const, language: 'en' as const } }
// Each call, its bound, and whether it waits for the reply's body (an upload is done at the headers).
const calls: [string, number, boolean, () => Promise<unknown>][] = [
  ['authFetch, its body read', REQUEST_MS, true, () => authFetch('https://x/api').then((r) => r.text())],
  ['fetchFavorites', REQUEST_MS, true, () => fetchFavorites()],
  ['fetchUserInfo', REQUEST_MS, true, () => fetchUserInfo('a')],
  ['exchangeAuthCode', REQUEST_MS, true, () => exchangeAuthCode('c')],
  ['refreshAccessToken', REQUEST_MS, true, () => refreshAccessToken()],
  ['listUserSkills', REQUEST_MS, true, () => listUserSkills('a')],
  ['generateSkill', LONG_REQUEST_MS, true, () => generateSkill('a', request, noEvents)],
  ['enhanceText', LONG_REQUEST_MS, true, () => enhanceText('a', { text: 't', type: 'rewrite', context: '' }, noEvents)],
  ['putSignedUpload', LONG_REQUEST_MS, false, () => putSignedUpload('https://x/up', 'bytes', 'text/plain')],
]

describe.each([
  ['headers, then a body that never ends', true],
  ['no answer at all', false],
])('a server that sends %s', (_name, headersFirst) => {
  it.each(calls.filter(([, , readsBody]) => readsBody || !headersFirst))('%s is given up at its bound', async (_call, bound, _readsBody, call) => {
    silentServer(headersFirst)
    const seen: { settled?: boolean } = {}
    const done = call().then(
      () => (seen.settled = true),
      () => (seen.settled = true),
    )
    await vi.advanceTimersByTimeAsync(bound - 1)
    expect(seen.settled).toBeUndefined()
    await vi.advanceTimersByTimeAsync(1)
    await done
    expect(seen.settled).toBe(true)
  })
})

it('a caller that stops a generation still ends it at once', async () => {
  const signals = silentServer(true)
  const stop = new AbortController()
  const done = generateSkill('a', request, noEvents, stop.signal)
  await vi.advanceTimersByTimeAsync(0)
  stop.abort()
  await expect(done).rejects.toBe(stop.signal.reason)
  expect(signals[0].aborted).toBe(true)
})
