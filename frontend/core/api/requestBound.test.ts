// Every server call ends: a server that sends headers and then nothing more, or never answers
// at all, is given up at the call's bound. A transfer of a skill's files that still comes in,
// however slowly, is not given up at a small call's bound; one that stops is, soon.
vi.mock('../tokenVault', () => ({ whenTokensReady: () => Promise.resolve() }))
vi.mock('../bridge', () => ({ hostBridge: { open: vi.fn(async () => {}) } }))

import { useAppStore } from '../store'
import { authFetch, exchangeAuthCode, fetchFavorites, fetchUserInfo, refreshAccessToken } from './authClient'
import { enhanceText, generateSkill, getUserSkillFiles, listUserSkills, putSignedUpload, uploadSkillFiles } from './contentApi'
import { AI_STREAM, boundedFetch, ReplyTooLarge, SMALL_CALL, TRANSFER, type RequestBound } from './requestBound'
import { exportSkillArchive, getSkillDiff, pullSkill, pushSkill } from '../../workspace/my-skills/syncClient'
import { FetchXhr } from '../../test/fetchXhr'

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

// A reply that sends one blank every `everyMs` for `forMs`, then `json` (blanks before JSON are
// allowed): a slow line that keeps bringing bytes. Its body fails when the request is aborted,
// as a real fetch's does.
function tricklingServer(json: string, everyMs: number, forMs: number) {
  vi.stubGlobal(
    'fetch',
    vi.fn(async (_url: string, init?: RequestInit) => {
      let sent = 0
      let dropped = false
      const signal = init?.signal
      const body = new ReadableStream<Uint8Array>({
        start: (controller) =>
          signal?.addEventListener('abort', () => {
            if (dropped) return
            dropped = true
            controller.error(signal.reason)
          }),
        pull: (controller) =>
          new Promise<void>((resolve) =>
            setTimeout(() => {
              sent += everyMs
              if (!dropped) controller.enqueue(new TextEncoder().encode(sent > forMs ? json : ' '))
              if (!dropped && sent > forMs) controller.close()
              resolve()
            }, everyMs),
          ),
        cancel: () => void (dropped = true),
      })
      return new Response(body, { status: 200, headers: { 'Content-Type': 'application/json' } })
    }),
  )
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
  vi.spyOn(console, 'log').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
  useAppStore.setState({ isAuthenticated: true, user: { name: 'Ada' }, accessToken: 'a', refreshToken: 'r', tokenExpiresAt: Date.now() + 3_600_000 })
})
afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

function watch(promise: Promise<unknown>) {
  const seen: { settled?: boolean; error?: unknown } = {}
  const done = promise.then(
    () => (seen.settled = true),
    (e) => {
      seen.settled = true
      seen.error = e
    },
  )
  return { seen, done }
}

const noEvents = () => {}
const request = { description: 'd', category: 'c', context: { tool: 'claude' as const, language: 'en' as const } }
const files = { files: [{ filepath: 'SKILL.md', content: '#', kind: 'skill_md' as const, contentType: 'text/markdown', size: 1 }], changeSummary: '' }
const push = { skill_id: 's', files: [], change_summary: '', source: 'desktop' }
const SMALL = SMALL_CALL.totalMs
const STALL = TRANSFER.stallMs!
const CEILING = TRANSFER.totalMs
const AI_STALL = AI_STREAM.stallMs!

// Each call, and when it is given up: by a server that never answers, and by one whose body stops
// after the headers. A transfer that sends its own body watches its bytes go out, so a server
// that takes them all and never answers is given up at the stall time too.
const calls: [string, number, number, () => Promise<unknown>][] = [
  ['authFetch, its body read', SMALL, SMALL, () => authFetch('https://x/api').then((r) => r.text())],
  ['fetchFavorites', SMALL, SMALL, () => fetchFavorites()],
  ['fetchUserInfo', SMALL, SMALL, () => fetchUserInfo('a')],
  ['exchangeAuthCode', SMALL, SMALL, () => exchangeAuthCode('c')],
  ['refreshAccessToken', SMALL, SMALL, () => refreshAccessToken()],
  ['listUserSkills', SMALL, SMALL, () => listUserSkills('a')],
  ['generateSkill', AI_STALL, AI_STALL, () => generateSkill('a', request, noEvents)],
  ['enhanceText', AI_STALL, AI_STALL, () => enhanceText('a', { text: 't', type: 'rewrite', context: '' }, noEvents)],
  ['pullSkill', STALL, STALL, () => pullSkill('s')],
  ['exportSkillArchive', STALL, STALL, () => exportSkillArchive('s')],
  ['getUserSkillFiles', STALL, STALL, () => getUserSkillFiles('a', 's')],
  ['getSkillDiff with both contents', STALL, STALL, () => getSkillDiff('s', 1, 2, true)],
  ['pushSkill', STALL, STALL, () => pushSkill(push)],
  ['uploadSkillFiles', STALL, STALL, () => uploadSkillFiles('a', 's', files)],
  ['putSignedUpload', STALL, STALL, () => putSignedUpload('https://x/up', 'bytes', 'text/plain')],
]

describe.each([
  ['no answer at all', false],
  ['headers, then a body that never ends', true],
])('a server that sends %s', (_name, headersFirst) => {
  it.each(calls)('%s is given up at its bound', async (_call, silent, stalled, call) => {
    const bound = headersFirst ? stalled : silent
    silentServer(headersFirst)
    const { seen, done } = watch(call())
    await vi.advanceTimersByTimeAsync(bound - 1)
    expect(seen.settled).toBeUndefined()
    await vi.advanceTimersByTimeAsync(1)
    await done
    expect(seen.settled).toBe(true)
  })
})

describe('an upload whose bytes go out slowly', () => {
  // The body goes out in pieces `everyMs` apart until `forMs`, then stops there or is all out.
  function paced(everyMs: number, forMs: number, allOut: boolean) {
    FetchXhr.outgoing = async (_body, progress) => {
      for (let at = everyMs; at <= forMs; at += everyMs) {
        await new Promise((resolve) => setTimeout(resolve, everyMs))
        progress()
      }
      if (!allOut) await new Promise(() => {})
    }
  }
  afterEach(() => {
    FetchXhr.outgoing = async () => {}
  })
  const uploads: [string, () => Promise<unknown>][] = [
    ['pushSkill', () => pushSkill(push)],
    ['uploadSkillFiles', () => uploadSkillFiles('a', 's', files)],
    ['putSignedUpload', () => putSignedUpload('https://x/up', 'bytes', 'text/plain')],
  ]

  it.each(uploads)('%s goes on while they move, however long past the stall time', async (_call, call) => {
    paced(STALL / 2, 4 * STALL, true)
    vi.stubGlobal('fetch', vi.fn(async () => new Response('{"version":2}', { status: 200 })))
    const { seen, done } = watch(call())
    await vi.advanceTimersByTimeAsync(4 * STALL + 1)
    await done
    expect(seen).toEqual({ settled: true })
  })

  it.each(uploads)('%s is given up once they stop, at the stall time, saying so', async (_call, call) => {
    paced(STALL / 2, 2 * STALL, false)
    const { seen, done } = watch(call())
    await vi.advanceTimersByTimeAsync(3 * STALL - 1)
    expect(seen.settled).toBeUndefined()
    await vi.advanceTimersByTimeAsync(1)
    await done
    expect((seen.error as Error).message).toMatch(new RegExp(`^(Failed to [a-z ]+: )?Nothing moved to or from the server for ${STALL / 1000} s$`))
  })
})

// An upload's reply comes through the XHR, which would read it whole: the cap ends it as its bytes pass it.
it('an upload whose reply runs past its cap is given up as the bytes pass it, the rest unread', async () => {
  let sent = 0
  let cancelled = false
  vi.stubGlobal(
    'fetch',
    vi.fn(async (_url: string, init?: RequestInit) => {
      const body = new ReadableStream<Uint8Array>({
        pull: (controller) => {
          // The connection goes with the request's abort, as a real one does.
          if (init?.signal?.aborted) {
            cancelled = true
            controller.error(init.signal.reason)
            return
          }
          if (sent === 64 * 512) return controller.close()
          sent += 512
          controller.enqueue(new Uint8Array(512))
        },
      })
      return new Response(body, { status: 200 })
    }),
  )
  const bound: RequestBound = { totalMs: 60_000, stallMs: STALL, sends: true, maxBytes: 4096 }
  const { seen, done } = watch(boundedFetch('https://x/up', { method: 'PUT', body: 'bytes' }, bound))
  await vi.advanceTimersByTimeAsync(10)
  await done
  expect(seen.error).toBeInstanceOf(ReplyTooLarge)
  expect(sent).toBeLessThan(4096 + 4 * 512)
  expect(cancelled).toBe(true)
})

describe('a reply that keeps trickling in past a small call\'s bound', () => {
  const JSON_REPLY = '{"files":[],"version":3,"skills":[]}'
  it.each([
    ['pullSkill', () => pullSkill('s')],
    ['pushSkill', () => pushSkill(push)],
    ['exportSkillArchive', () => exportSkillArchive('s')],
    ['uploadSkillFiles', () => uploadSkillFiles('a', 's', files)],
    ['getUserSkillFiles', () => getUserSkillFiles('a', 's')],
    ['getSkillDiff with both contents', () => getSkillDiff('s', 1, 2, true)],
  ])('%s takes it whole', async (_call, call) => {
    tricklingServer(JSON_REPLY, 1_000, 2 * SMALL)
    const { seen, done } = watch(call())
    await vi.advanceTimersByTimeAsync(2 * SMALL + 1_000)
    await done
    expect(seen).toEqual({ settled: true })
  })

  it('a small call gives it up at its bound', async () => {
    tricklingServer(JSON_REPLY, 1_000, 2 * SMALL)
    const { seen, done } = watch(listUserSkills('a'))
    await vi.advanceTimersByTimeAsync(SMALL - 1)
    expect(seen.settled).toBeUndefined()
    await vi.advanceTimersByTimeAsync(1)
    await done
    expect((seen.error as Error).message).toBe('Failed to list skills: The server did not answer within 60 s')
  })
})

describe('bounds, shortened', () => {
  const bound: RequestBound = { totalMs: 5_000, stallMs: 1_000, maxBytes: 1024 }
  const read = () => boundedFetch('https://x/file', {}, bound).then((r) => r.text())

  it('a reply that trickles is read while it comes, and given up at the ceiling', async () => {
    tricklingServer('{}', 500, 10_000)
    const { seen, done } = watch(read())
    await vi.advanceTimersByTimeAsync(4_999)
    expect(seen.settled).toBeUndefined()
    await vi.advanceTimersByTimeAsync(1)
    await done
    expect(seen.error).toEqual(new DOMException('The server did not answer within 5 s', 'TimeoutError'))
  })

  it('one that arrives before the ceiling is whole', async () => {
    tricklingServer('{"a":1}', 900, 4_000)
    const text = read()
    await vi.advanceTimersByTimeAsync(4_500)
    await expect(text).resolves.toBe('    {"a":1}')
  })

  it('a reply that stops is given up at the stall time, reset by every piece', async () => {
    silentServer(true)
    const { seen, done } = watch(read())
    await vi.advanceTimersByTimeAsync(999)
    expect(seen.settled).toBeUndefined()
    await vi.advanceTimersByTimeAsync(1)
    await done
    expect(seen.error).toEqual(new DOMException('The server sent nothing for 1 s', 'TimeoutError'))
  })
})

describe('once the reply has been read', () => {
  it.each([
    ['a small call', () => listUserSkills('a'), '[]'],
    ['a transfer', () => pullSkill('s'), '{"files":[]}'],
    ['an AI stream', () => generateSkill('a', request, noEvents), 'data: {"type":"done"}\n'],
    ['a signed upload, whose reply is not read', () => putSignedUpload('https://x/up', 'bytes', 'text/plain'), 'stored'],
  ])('%s leaves no timer behind', async (_name, call, reply) => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response(reply, { status: 200 })))
    await call()
    // Past the store's own timer (its saving), none is left: none of the request's.
    await vi.advanceTimersByTimeAsync(0)
    expect(vi.getTimerCount()).toBe(0)
  })

  it("the caller's signal is let go", async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('data: {"type":"done"}\n', { status: 200 })))
    const stop = new AbortController()
    const add = vi.spyOn(stop.signal, 'addEventListener')
    const remove = vi.spyOn(stop.signal, 'removeEventListener')
    await generateSkill('a', request, noEvents, stop.signal)
    expect(remove.mock.calls.map(([type, listener]) => [type, listener])).toEqual(add.mock.calls.map(([type, listener]) => [type, listener]))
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
