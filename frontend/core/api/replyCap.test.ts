// No reply is taken past its call's cap of bytes: one that declares more fails at its headers,
// one that comes without a length as soon as its bytes pass the cap. Either way the connection is
// dropped and nothing more is read.
vi.mock('../tokenVault', () => ({ whenTokensReady: () => Promise.resolve() }))
vi.mock('../bridge', () => ({ hostBridge: { open: vi.fn(async () => {}) } }))

import '@core/i18n'
import { useAppStore } from '../store'
import { authFetch, fetchFavorites } from './authClient'
import { createUserSkill, generateSkill, getUserSkillFiles, listPublicSkills, listUserSkills } from './contentApi'
import { boundedFetch, ReplyTooLarge, type RequestBound } from './requestBound'
import { exportSkillArchive, pullSkill } from '../../workspace/my-skills/syncClient'

const MB = 1024 * 1024

// A reply whose body comes in the given pieces; `length` is declared when given. The source
// notes whether the reader let it go.
function serve(pieces: string[], { length, status = 200 }: { length?: number; status?: number } = {}) {
  const source = { cancelled: false }
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => {
      let at = 0
      const body = new ReadableStream<Uint8Array>({
        pull(controller) {
          if (at < pieces.length) controller.enqueue(new TextEncoder().encode(pieces[at++]))
          else controller.close()
        },
        cancel: () => void (source.cancelled = true),
      })
      const headers: Record<string, string> = { 'Content-Type': 'application/json' }
      if (length !== undefined) headers['Content-Length'] = String(length)
      return new Response(body, { status, headers })
    }),
  )
  return source
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
  useAppStore.setState({ isAuthenticated: true, user: { name: 'Ada' }, accessToken: 'a', refreshToken: 'r', tokenExpiresAt: Date.now() + 3_600_000 })
})
afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('a reply against a cap of 1,024 bytes', () => {
  const bound: RequestBound = { totalMs: 60_000, maxBytes: 1024 }
  const read = () => boundedFetch('https://x/list', {}, bound).then((r) => r.text())
  const pieces = (count: number, size: number) => Array.from({ length: count }, () => ' '.repeat(size))

  it.each([
    ['ten kilobytes without a length', pieces(100, 100), undefined],
    ['one byte past it without a length, more to come', [...pieces(10, 100), ' '.repeat(25), ...pieces(10, 100)], undefined],
    ['a declared length past it, whatever comes', ['{}'], 1025],
  ])('fails with %s, and the connection is let go', async (_name, body, length) => {
    const source = serve(body, { length })
    const error = await read().catch((e: unknown) => e)
    expect(error).toBeInstanceOf(ReplyTooLarge)
    expect(source.cancelled).toBe(true)
  })

  it.each([
    ['exactly the cap without a length', pieces(8, 128), undefined],
    ['exactly the cap, declared', pieces(8, 128), 1024],
  ])('takes %s whole', async (_name, body, length) => {
    serve(body, { length })
    expect((await read()).length).toBe(1024)
  })

  it('an error reply past it keeps its status; only its body fails', async () => {
    serve(['{"error":"x"}'], { length: 1025, status: 500 })
    const res = await boundedFetch('https://x/list', {}, bound)
    expect(res.status).toBe(500)
    await expect(res.json()).rejects.toBeInstanceOf(ReplyTooLarge)
  })
})

// Each call by the cap of its kind of reply, declared one byte past it: lists 64 MB, small calls
// 16 MB, a skill's files 128 MB, an AI stream 32 MB. The content calls name their action.
const larger = (mb: number) => `The reply from the server is larger than ${mb} MB`
const request = { description: 'd', category: 'c', context: { tool: 'claude' as const, language: 'en' as const } }
const calls: [string, number, () => Promise<unknown>, string][] = [
  ['listUserSkills', 64, () => listUserSkills('a'), `Failed to list skills (${larger(64)})`],
  ['listPublicSkills', 64, () => listPublicSkills('a'), `Failed to load marketplace (${larger(64)})`],
  ['createUserSkill', 16, () => createUserSkill('a', { name: 'n', description: 'd', category: 'c', tags: [], visibility: 'private' }), `Failed to create skill (${larger(16)})`],
  ['getUserSkillFiles', 128, () => getUserSkillFiles('a', 's'), `Failed to get files (${larger(128)})`],
  ['generateSkill', 32, () => generateSkill('a', request, () => {}), `Failed to generate skill (${larger(32)})`],
  ['fetchFavorites', 16, () => fetchFavorites(), larger(16)],
  ['authFetch, its body read', 16, () => authFetch('https://x/api').then((r) => r.text()), larger(16)],
  ['pullSkill', 128, () => pullSkill('s'), larger(128)],
  ['exportSkillArchive', 128, () => exportSkillArchive('s'), larger(128)],
]

describe.each(calls)('%s', (_name, cap, call, message) => {
  it(`fails at a declared ${cap} MB and one byte, with its message`, async () => {
    const source = serve(['{"id":"1","files":[],"skills":[]}'], { length: cap * MB + 1 })
    await expect(call()).rejects.toThrow(message)
    expect(source.cancelled).toBe(true)
  })

  it(`takes a reply that declares ${cap} MB`, async () => {
    serve(['{"id":"1","files":[],"skills":[],"page":1}'], { length: cap * MB })
    const error = await call().then(
      () => null,
      (e: unknown) => e,
    )
    expect(String(error)).not.toContain('larger than')
  })
})

// The web view hands a body's readers only the text of the error its stream ended with.
describe('where body readers get the text of the refusal, not the refusal', () => {
  beforeEach(() => {
    for (const read of ['arrayBuffer', 'blob', 'json', 'text'] as const)
      vi.spyOn(Response.prototype, read).mockImplementation(() => Promise.reject('Error: a text in place of the error'))
  })

  it.each([
    ['listPublicSkills', () => listPublicSkills('a'), `Failed to load marketplace (${larger(64)})`],
    ['pullSkill', () => pullSkill('s'), larger(128)],
    ['exportSkillArchive', () => exportSkillArchive('s'), larger(128)],
  ])('%s still fails with its reason', async (_name, call, message) => {
    serve(['{"skills":[]}'], { length: 200 * MB })
    const error = await call().catch((e: unknown) => e)
    expect(error).toBeInstanceOf(Error)
    expect((error as Error).message).toBe(message)
  })
})
