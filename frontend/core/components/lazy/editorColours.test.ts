import { BLOCK_BUDGET_MS, BLOCK_MAX_CHARS, EditorColours, WORKER_START_MS, type ColourWorker } from './editorColours'
import type { ColourAnswer, ColourRequest } from './editorColour.worker'

// A worker the test answers by hand; loaded at once unless told otherwise.
class FakeWorker implements ColourWorker {
  private handler: ColourWorker['onmessage'] = null
  constructor(private readonly loaded = true) {}
  get onmessage() {
    return this.handler
  }
  set onmessage(handler: ColourWorker['onmessage']) {
    this.handler = handler
    if (this.loaded) handler?.({ data: { type: 'ready' } })
  }
  onerror: ColourWorker['onerror'] = null
  posted: ColourRequest[] = []
  terminated = false
  postMessage(request: ColourRequest) {
    this.posted.push(request)
  }
  terminate() {
    this.terminated = true
  }
  send(answer: ColourAnswer) {
    this.onmessage?.({ data: answer })
  }
  answer(request = this.posted.at(-1)!) {
    this.send({ type: 'coloured', id: request.id, html: [`<b>${request.block}</b>`] })
  }
}

function setup() {
  const workers: FakeWorker[] = []
  const changed = vi.fn()
  const colours = new EditorColours(changed, () => {
    workers.push(new FakeWorker())
    return workers.at(-1)!
  })
  return { colours, workers, changed }
}

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

it('colours the blocks one at a time, first to last, once each, and keeps them while they stay', () => {
  const { colours, workers, changed } = setup()
  colours.show(['a', 'b', 'a'])
  expect(workers[0].posted.map((p) => p.block)).toEqual(['a'])
  workers[0].answer()
  workers[0].answer()
  expect(workers[0].posted.map((p) => p.block)).toEqual(['a', 'b'])
  expect([colours.html('a'), colours.html('b')]).toEqual([['<b>a</b>'], ['<b>b</b>']])
  expect(changed).toHaveBeenCalledTimes(2)
  // A key changes one block: only that one is sent.
  colours.show(['a', 'bx', 'a'])
  expect(workers[0].posted.map((p) => p.block)).toEqual(['a', 'b', 'bx'])
  expect(colours.html('b')).toBeUndefined()
})

it('a block past its budget ends the worker and stays plain; the next block goes to a fresh worker', () => {
  const { colours, workers } = setup()
  colours.show(['slow', 'next'])
  vi.advanceTimersByTime(BLOCK_BUDGET_MS - 1)
  expect(workers[0].terminated).toBe(false)
  vi.advanceTimersByTime(1)
  expect(workers[0].terminated).toBe(true)
  expect(colours.html('slow')).toBeUndefined()
  expect(workers[1].posted.map((p) => p.block)).toEqual(['next'])
  workers[0].answer(workers[0].posted[0]) // too late: ignored
  expect(colours.html('slow')).toBeUndefined()
  // It is not tried again while it stays in the text.
  workers[1].answer()
  colours.show(['slow', 'next', 'more'])
  expect(workers[1].posted.map((p) => p.block)).toEqual(['next', 'more'])
})

it('a block past the size bound stays plain without being sent', () => {
  const { colours, workers } = setup()
  const long = 'a'.repeat(BLOCK_MAX_CHARS + 1)
  colours.show([long, 'b'])
  expect(workers[0].posted.map((p) => p.block)).toEqual(['b'])
  expect(colours.html(long)).toBeUndefined()
})

it('answers for blocks no longer in the text are dropped, and what was queued for them too', () => {
  const { colours, workers, changed } = setup()
  colours.show(['old', 'gone'])
  colours.show(['new'])
  workers[0].answer()
  expect(colours.html('old')).toBeUndefined()
  expect(changed).not.toHaveBeenCalled()
  expect(workers[0].posted.map((p) => p.block)).toEqual(['old', 'new'])
})

it('loading the worker has its own bound, not the block budget', () => {
  const workers: FakeWorker[] = []
  const colours = new EditorColours(() => {}, () => {
    workers.push(new FakeWorker(false))
    return workers.at(-1)!
  })
  colours.show(['a'])
  vi.advanceTimersByTime(BLOCK_BUDGET_MS * 3)
  expect(workers[0].terminated).toBe(false)
  workers[0].send({ type: 'ready' })
  workers[0].answer()
  expect(colours.html('a')).toEqual(['<b>a</b>'])
  colours.show(['a', 'b'])
  vi.advanceTimersByTime(BLOCK_BUDGET_MS)
  expect(workers[0].terminated).toBe(true)
  expect(WORKER_START_MS).toBeGreaterThan(BLOCK_BUDGET_MS)
})

it('ends its worker when the editor goes', () => {
  const { colours, workers } = setup()
  colours.show(['a'])
  colours.dispose()
  expect(workers[0].terminated).toBe(true)
})
