import '../i18n'
import { readReply, ReplyRefused, serveReplies, setReplyWorkerFactory, type ReplyAnswer, type ReplyKind, type ReplyRequest, type ReplyWorkerLike } from './replyReader'

const skill = (n: number, extra: Record<string, unknown> = {}) => ({
  id: `sk-${n}`,
  name: `Skill ${n}`,
  slug: `skill-${n}`,
  description: 'd',
  author: 'ada',
  category: 'testing',
  repo_url: '',
  simple_score: 4,
  simple_rating: 'A',
  github_stars: n,
  ...extra,
})
const checkedSkill = (n: number, extra: Record<string, unknown> = {}) => skill(n, extra)
const own = (n: number) => ({ id: `us-${n}`, slug: `own-${n}`, name: `Own ${n}`, currentVersion: 1 })
const entry = (n: number) => ({ id: `mk-${n}`, slug: `a/e-${n}`, name: `Entry ${n}`, description: 'd', owner_name: 'Ada' })

// A worker in the test's own thread: requests and answers are copied and cross as later tasks,
// as they do between threads. `log` keeps what crossed, in order.
function threadWorker(slice: number) {
  const log: string[] = []
  let serve: ((r: ReplyRequest) => void) | null = null
  const w: ReplyWorkerLike = {
    onmessage: null,
    onerror: null,
    postMessage(message) {
      const copy = structuredClone(message)
      log.push('next' in copy ? 'next' : 'request')
      setTimeout(() => serve?.(copy))
    },
    terminate() {
      serve = null
    },
  }
  serve = serveReplies((answer: ReplyAnswer) => {
    const copy = structuredClone(answer)
    log.push('refused' in copy ? 'refused' : `slice ${copy.slice.length}${copy.done ? ' done' : ''}`)
    setTimeout(() => w.onmessage?.({ data: copy }))
  }, slice)
  return { w, log }
}

afterEach(() => setReplyWorkerFactory(() => null))

const sound = [skill(1), skill(2), skill(3), skill(4), skill(5)]

describe.each([
  ['on the page', () => null],
  ['in a worker, two records a slice', () => threadWorker(2).w],
])('a reply read %s', (_where, spawn) => {
  beforeEach(() => setReplyWorkerFactory(spawn))

  it.each<[string, ReplyKind, unknown, unknown]>([
    [
      'a catalog page keeps its other members and drops the record without an identity',
      'catalogPage',
      { skills: [skill(1), { name: 'no id' }, skill(2, { tags: 'x' }), skill(3)], pagination: { totalPages: 4 } },
      { skills: [checkedSkill(1), checkedSkill(2, { tags: [] }), checkedSkill(3)], pagination: { totalPages: 4 } },
    ],
    ['a catalog page whose skills are no list comes as it is', 'catalogPage', { skills: 'none', error: 'down' }, { skills: 'none', error: 'down' }],
    ['a catalog reply that is null', 'catalogPage', null, null],
    ['an empty catalog page', 'catalogPage', { skills: [] }, { skills: [] }],
    [
      'a search keeps one per slug, the most starred, and checks each',
      'searchSkills',
      [skill(1, { slug: 'a' }), skill(2, { slug: 'b', name: 7 }), skill(3, { slug: 'a' }), 'text'],
      [checkedSkill(3, { slug: 'a' }), checkedSkill(2, { slug: 'b', name: '' })],
    ],
    ['own skills from the reply itself', 'userSkills', [own(1), { slug: 'no id' }, own(2)], [own(1), own(2)]],
    ['own skills from `skills`', 'userSkills', { skills: [own(1), own(2), own(3)] }, [own(1), own(2), own(3)]],
    [
      'a public page with its counts',
      'publicPage',
      { skills: [entry(1), 5, entry(2), entry(3)], total: 3, page: -1 },
      {
        skills: [1, 2, 3].map((n) => ({ ...entry(n), coverUrl: null, ownerName: 'Ada', ownerId: null, ownerAvatar: null })),
        total: 3,
      },
    ],
  ])('%s', async (_case, kind, reply, expected) => {
    expect((await readReply(kind, JSON.stringify(reply))).value).toEqual(expected)
  })

  it('reads UTF-8 bytes as it reads text', async () => {
    const bytes = new TextEncoder().encode(JSON.stringify({ skills: [skill(1, { name: 'Überprüfung 技能' })] })).buffer as ArrayBuffer
    expect((await readReply('catalogPage', bytes)).value).toEqual({ skills: [checkedSkill(1, { name: 'Überprüfung 技能' })] })
  })

  it('a long list comes back whole and in order', async () => {
    const many = Array.from({ length: 41 }, (_, i) => skill(i))
    expect((await readReply('catalogPage', JSON.stringify({ skills: many }))).value).toEqual({ skills: many })
  })

  it.each<[string, ReplyKind, string, boolean]>([
    ['a text that is not JSON', 'catalogPage', '<html>busy</html>', true],
    ['a cut reply', 'userSkills', '{"skills":[{"id":"a"', true],
    ['a search reply that is no list', 'searchSkills', '{"skills":[]}', false],
    ['a skill list reply that is a text', 'userSkills', '"skills"', false],
    ['a skill list reply without skills', 'userSkills', '{"total":0}', false],
  ])('%s is refused', async (_case, kind, text, syntax) => {
    const refused = await readReply(kind, text).catch((e: unknown) => e)
    expect(refused).toBeInstanceOf(ReplyRefused)
    expect(refused).toMatchObject({ syntax })
  })

  it("gives the user's skill list as one console line, also when it refuses the reply", async () => {
    expect((await readReply('userSkills', JSON.stringify({ skills: [own(1)] }))).logged).toBe(JSON.stringify({ skills: [own(1)] }))
    const refused = await readReply('userSkills', '{"error":"\\u001b[31mred"}').catch((e: ReplyRefused) => e)
    expect(refused.logged).toBe('{"error":"\\u001b[31mred"}')
  })
})

it('asks the worker for each slice only once it has taken the one before', async () => {
  const { w, log } = threadWorker(2)
  setReplyWorkerFactory(() => w)
  await readReply('searchSkills', JSON.stringify(sound))
  expect(log).toEqual(['request', 'slice 2', 'next', 'slice 2', 'next', 'slice 1 done'])
})

it('a worker that fails ends every reading with an error, and the next reading starts a new one', async () => {
  const broken: ReplyWorkerLike = { onmessage: null, onerror: null, postMessage: () => setTimeout(() => broken.onerror?.(new Error('crashed'))), terminate() {} }
  const spawned: ReplyWorkerLike[] = [broken, threadWorker(2).w]
  setReplyWorkerFactory(() => spawned.shift()!)
  vi.spyOn(console, 'error').mockImplementation(() => {})
  await expect(Promise.all([readReply('catalogPage', '{"skills":[]}'), readReply('searchSkills', '[]')])).rejects.toThrow('The reply could not be read')
  expect((await readReply('searchSkills', JSON.stringify([skill(1)]))).value).toEqual([checkedSkill(1)])
  vi.restoreAllMocks()
})
