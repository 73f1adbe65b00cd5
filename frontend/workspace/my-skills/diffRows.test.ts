import { lineDiff } from './lineDiff'
import { ADDED, answerDiff, computeDiffRows, diffRows, KEPT, REMOVED, setDiffWorkerFactory, type DiffAnswer, type DiffRequest, type DiffWorkerLike } from './diffRows'
import { InlineDiffWorker } from '../../test/inlineDiffWorker'

afterEach(() => setDiffWorkerFactory(() => new InlineDiffWorker()))

// The rows read back against the two texts, in the entries' own form.
function readBack(rows: ReturnType<typeof diffRows>, oldText: string, newText: string) {
  const a = oldText.split('\n')
  const b = newText.split('\n')
  return Array.from(rows.kinds, (kind, r) =>
    kind === ADDED ? { type: 'added', line: b[rows.index[r]] } : { type: kind === REMOVED ? 'removed' : 'same', line: a[rows.index[r]] },
  )
}

test.each([
  ['a change in the middle', 'a\nb\nc', 'a\nx\nc'],
  ['swapped lines', 'a\nb', 'b\na'],
  ['lines added at the end', 'a', 'a\nb\nc'],
  ['every third line changed', Array.from({ length: 300 }, (_, i) => `l${i}`).join('\n'), Array.from({ length: 300 }, (_, i) => (i % 3 ? `l${i}` : `n${i}`)).join('\n')],
])('a modified file: the rows are the line diff, by index (%s)', (_, oldText, newText) => {
  const rows = diffRows({ status: 'modified', oldText, newText })
  expect(readBack(rows, oldText, newText)).toEqual(lineDiff(oldText, newText))
  expect(rows.tooLarge).toBe(false)
})

test.each([
  ['added', { newText: 'x\ny\nz' }, [ADDED, ADDED, ADDED]],
  ['deleted', { oldText: 'x\ny' }, [REMOVED, REMOVED]],
  ['modified', { oldText: 'x' }, []],
  ['renamed', { oldText: 'x', newText: 'y' }, []],
])('a file %s gives each of its lines, or nothing without both texts', (status, texts, kinds) => {
  const rows = diffRows({ status, ...texts })
  expect(Array.from(rows.kinds)).toEqual(kinds)
  expect(Array.from(rows.index)).toEqual(kinds.map((_, i) => i))
})

test('too many cells for the exact diff: the plain form, flagged', () => {
  const many = (tag: string) => Array.from({ length: 10_001 }, (_, i) => `${tag}${i}`).join('\n')
  const rows = diffRows({ status: 'modified', oldText: many('a'), newText: many('b') })
  expect(rows.tooLarge).toBe(true)
  expect(rows.kinds.filter((k) => k === REMOVED)).toHaveLength(10_001)
  expect(rows.kinds.includes(KEPT)).toBe(false)
})

// A worker that holds its requests until told to answer or fail.
class HeldWorker implements DiffWorkerLike {
  static made: HeldWorker[] = []
  onmessage: DiffWorkerLike['onmessage'] = null
  onerror: DiffWorkerLike['onerror'] = null
  held: DiffRequest[] = []
  terminated = false
  constructor() {
    HeldWorker.made.push(this)
  }
  postMessage(request: DiffRequest) {
    this.held.push(request)
  }
  answer() {
    for (const request of this.held.splice(0)) this.onmessage?.({ data: answerDiff(request) as DiffAnswer })
  }
  terminate() {
    this.terminated = true
  }
}

describe('the worker', () => {
  beforeEach(() => {
    HeldWorker.made = []
    setDiffWorkerFactory(() => new HeldWorker())
  })

  test('answers each request with its own rows, from one worker', async () => {
    const first = computeDiffRows({ status: 'added', newText: 'a\nb' }, new AbortController().signal)
    const second = computeDiffRows({ status: 'deleted', oldText: 'c' }, new AbortController().signal)
    expect(HeldWorker.made).toHaveLength(1)
    HeldWorker.made[0].answer()
    expect(Array.from((await first).kinds)).toEqual([ADDED, ADDED])
    expect(Array.from((await second).kinds)).toEqual([REMOVED])
  })

  test('a diff no longer wanted ends with its reason and ends the busy worker; the next starts afresh', async () => {
    const stop = new AbortController()
    const wanted = computeDiffRows({ status: 'added', newText: 'a' }, stop.signal)
    stop.abort(new Error('closed'))
    await expect(wanted).rejects.toThrow('closed')
    expect(HeldWorker.made[0].terminated).toBe(true)
    const next = computeDiffRows({ status: 'added', newText: 'a' }, new AbortController().signal)
    expect(HeldWorker.made).toHaveLength(2)
    HeldWorker.made[1].answer()
    expect(Array.from((await next).kinds)).toEqual([ADDED])
  })

  test('a worker that fails fails every waiting diff', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const waiting = [1, 2].map(() => computeDiffRows({ status: 'added', newText: 'a' }, new AbortController().signal))
    HeldWorker.made[0].onerror?.(new Error('out of memory'))
    for (const w of waiting) await expect(w).rejects.toThrow('The comparison could not be computed')
    expect(HeldWorker.made[0].terminated).toBe(true)
  })
})
