import { MarkdownRunner, PARSE_BUDGET_MS, WORKER_START_MS, type WorkerLike } from './runner'
import type { ParseRequest, WorkerAnswer } from './protocol'

// A worker the test answers by hand.
class FakeWorker implements WorkerLike {
  onmessage: WorkerLike['onmessage'] = null
  onerror: WorkerLike['onerror'] = null
  posted: ParseRequest[] = []
  terminated = false
  postMessage(request: ParseRequest) {
    this.posted.push(request)
  }
  terminate() {
    this.terminated = true
  }
  send(answer: WorkerAnswer) {
    this.onmessage?.({ data: answer })
  }
  ready() {
    this.send({ type: 'ready' })
  }
  answer(request = this.posted.at(-1)!) {
    this.send({ type: 'parsed', id: request.id, outcome: { kind: 'plain' } })
  }
}

function setup() {
  const workers: FakeWorker[] = []
  const runner = new MarkdownRunner(() => {
    const w = new FakeWorker()
    workers.push(w)
    return w
  })
  const delivered: [string, string][] = []
  const deliver = (text: string, outcome: { kind: string }) => delivered.push([text, outcome.kind])
  return { runner, workers, delivered, deliver }
}

describe('the Markdown parse runner', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('reuses one worker while it answers within the budget', () => {
    const { runner, workers, delivered, deliver } = setup()
    runner.request({}, 'a', true, deliver)
    workers[0].ready()
    workers[0].answer()
    runner.request({}, 'b', false, deliver)
    vi.advanceTimersByTime(PARSE_BUDGET_MS - 1)
    workers[0].answer()
    expect(workers).toHaveLength(1)
    expect(workers[0].posted.map((p) => [p.text, p.gfm])).toEqual([['a', true], ['b', false]])
    expect(delivered).toEqual([['a', 'plain'], ['b', 'plain']])
  })

  it('ends a worker past the budget, answers a fault, and starts a fresh one for the next text', () => {
    const { runner, workers, delivered, deliver } = setup()
    const view = {}
    runner.request(view, 'slow', true, deliver)
    // Loading the worker is not counted against the parse.
    vi.advanceTimersByTime(PARSE_BUDGET_MS * 2)
    workers[0].ready()
    vi.advanceTimersByTime(PARSE_BUDGET_MS - 1)
    expect(workers[0].terminated).toBe(false)
    vi.advanceTimersByTime(1)
    expect(workers[0].terminated).toBe(true)
    expect(delivered).toEqual([['slow', 'fault']])
    workers[0].answer() // too late: ignored
    runner.request(view, 'next', true, deliver)
    expect(workers).toHaveLength(2)
    expect(workers[1].posted.map((p) => p.text)).toEqual(['next'])
    expect(delivered).toHaveLength(1)
  })

  it('past the budget shows the tree sent before its code was highlighted, when there is one', () => {
    const { runner, workers, delivered, deliver } = setup()
    runner.request({}, '```md\n[[[', true, deliver)
    workers[0].ready()
    const request = workers[0].posted[0]
    workers[0].send({ type: 'early', id: request.id, outcome: { kind: 'tree', tree: { type: 'root', children: [] } } })
    vi.advanceTimersByTime(PARSE_BUDGET_MS)
    expect(workers[0].terminated).toBe(true)
    expect(delivered).toEqual([['```md\n[[[', 'tree']])
  })

  it('asks for a file shown as code with its language, and a new language ends the running parse', () => {
    const { runner, workers, deliver } = setup()
    const view = {}
    runner.request(view, 'x = 1', false, deliver, 'python')
    workers[0].ready()
    runner.request(view, 'x = 1\ny = 2', false, deliver, 'ruby')
    expect(workers[0].terminated).toBe(true)
    expect(workers.map((w) => w.posted.map((p) => [p.text, p.language]))).toEqual([[['x = 1', 'python']], [['x = 1\ny = 2', 'ruby']]])
  })

  it('starts its worker ahead of the first parse, which then waits only for the parse', () => {
    const { runner, workers, delivered, deliver } = setup()
    runner.warm()
    runner.warm()
    expect(workers).toHaveLength(1)
    workers[0].ready()
    runner.request({}, 'a', true, deliver)
    expect(workers).toHaveLength(1)
    expect(workers[0].posted.map((p) => p.text)).toEqual(['a'])
    vi.advanceTimersByTime(PARSE_BUDGET_MS)
    expect(delivered).toEqual([['a', 'fault']])
  })

  it('has the worker parse a warm-up sample once, outside the jobs: a preview asked meanwhile is answered beside it', () => {
    const { runner, workers, delivered, deliver } = setup()
    const warmed = vi.fn()
    runner.warm('sample', warmed)
    runner.warm('sample', warmed)
    runner.request({}, 'a', true, deliver)
    workers[0].ready()
    expect(workers[0].posted.map((p) => p.text)).toEqual(['sample', 'a'])
    workers[0].answer()
    expect(delivered).toEqual([['a', 'plain']])
    // The sample's answer, however late, is no job's, and costs no budget.
    vi.advanceTimersByTime(PARSE_BUDGET_MS * 2)
    expect(workers[0].terminated).toBe(false)
    workers[0].send({ type: 'parsed', id: workers[0].posted[0].id, outcome: { kind: 'tree', tree: { type: 'root', children: [] } } })
    expect(warmed).toHaveBeenCalledTimes(1)
    expect(delivered).toEqual([['a', 'plain']])
    expect(workers).toHaveLength(1)
  })

  it('sends no warm-up sample once a preview has asked for a text', () => {
    const { runner, workers, deliver } = setup()
    runner.request({}, 'a', true, deliver)
    workers[0].ready()
    workers[0].answer()
    runner.warm('sample', () => {})
    expect(workers[0].posted.map((p) => p.text)).toEqual(['a'])
  })

  it('gives up on a worker that never starts, or fails', () => {
    const { runner, workers, delivered, deliver } = setup()
    runner.request({}, 'a', true, deliver)
    vi.advanceTimersByTime(WORKER_START_MS)
    expect(workers[0].terminated).toBe(true)
    runner.request({}, 'b', true, deliver)
    workers[1].onerror?.(new Event('error'))
    expect(delivered).toEqual([['a', 'fault'], ['b', 'fault']])
    expect(workers[1].terminated).toBe(true)
  })

  it('ends the running parse when its view closes or shows another text, and never answers it', () => {
    const { runner, workers, delivered, deliver } = setup()
    const view = {}
    runner.request(view, 'first file', true, deliver)
    workers[0].ready()
    runner.request(view, 'second file', true, deliver)
    expect(workers[0].terminated).toBe(true)
    expect(workers[1].posted.map((p) => p.text)).toEqual(['second file'])
    runner.cancel(view)
    expect(workers[1].terminated).toBe(true)
    workers[1].answer()
    expect(delivered).toEqual([])
  })

  it('lets a growing text finish its parse and then parses only the latest text', () => {
    const { runner, workers, delivered, deliver } = setup()
    const view = {}
    runner.request(view, 'a', true, deliver)
    workers[0].ready()
    for (const text of ['ab', 'abc', 'abcd']) runner.request(view, text, true, deliver)
    expect(workers[0].posted.map((p) => p.text)).toEqual(['a'])
    workers[0].answer()
    expect(workers[0].posted.map((p) => p.text)).toEqual(['a', 'abcd'])
    workers[0].answer()
    expect(delivered).toEqual([['a', 'plain'], ['abcd', 'plain']])
    expect(workers).toHaveLength(1)
  })

  it('keeps one view waiting behind another, and drops a closed view that waits', () => {
    const { runner, workers, delivered, deliver } = setup()
    const [one, two, three] = [{}, {}, {}]
    runner.request(one, '1', true, deliver)
    runner.request(two, '2', true, deliver)
    runner.request(three, '3', true, deliver)
    runner.cancel(two)
    workers[0].ready()
    workers[0].answer()
    workers[0].answer()
    expect(workers[0].posted.map((p) => p.text)).toEqual(['1', '3'])
    expect(delivered.map(([t]) => t)).toEqual(['1', '3'])
    expect(workers[0].terminated).toBe(false)
  })
})
