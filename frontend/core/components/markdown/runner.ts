// Hands the previews' texts to one parse worker, one at a time, under a time budget. The parser
// grows with the square of the size on some texts, so no estimate of the text can tell in
// advance: a parse past its budget ends the worker and the preview shows the plain text, or the
// tree without its code highlighted when only the highlighting ran out of time.
import { BudgetedWorker, WORKER_START_MS, type BudgetWorker } from '../../lib/budgetedWorker'
import type { ParseOutcome } from './parse'
import type { ParseRequest, WorkerAnswer } from './protocol'

export const PARSE_BUDGET_MS = 1500
export { WORKER_START_MS }

export type WorkerLike = BudgetWorker<ParseRequest, WorkerAnswer>
// The warm-up sample's id; jobs count from 1.
const SAMPLE_ID = 0
type Answer = Exclude<WorkerAnswer, { type: 'ready' }>

/** A preview's answer: the outcome for `text`, which is the preview's text or an earlier part of it. */
export type Deliver = (text: string, outcome: ParseOutcome) => void

interface Job {
  view: object
  text: string
  gfm: boolean
  language?: string
  deliver: Deliver
}

export class MarkdownRunner {
  private readonly worker: BudgetedWorker<ParseRequest, Answer>
  private running: (Job & { id: number; early?: ParseOutcome }) | undefined
  private readonly pending = new Map<object, Job>()
  private nextId = 1
  // A sample is parsed once, and not after a preview has asked for a text: it would only delay the next.
  private sampled = false
  private warmed: (() => void) | undefined

  constructor(spawn: () => WorkerLike, budgetMs = PARSE_BUDGET_MS, startMs = WORKER_START_MS) {
    this.worker = new BudgetedWorker<ParseRequest, Answer>({
      spawn: spawn as () => BudgetWorker<ParseRequest, Answer>,
      label: '[markdown] the preview worker',
      budgetMs,
      startMs,
      answered: (answer) => this.answered(answer),
      overrun: () => this.fail(),
    })
  }

  /**
   * Parses `text` for `view`, replacing whatever that view asked before. A text that only grows
   * (a streamed answer) lets the running parse finish and waits behind it as the latest text;
   * any other change ends the running parse. With a `language`, the text is a file shown as code.
   */
  request(view: object, text: string, gfm: boolean, deliver: Deliver, language?: string) {
    this.sampled = true
    const running = this.running
    if (running?.view === view) {
      const same = running.gfm === gfm && running.language === language
      if (same && running.text === text) {
        running.deliver = deliver
        this.pending.delete(view)
        return
      }
      if (!same || !text.startsWith(running.text)) this.stop()
    }
    this.pending.set(view, { view, text, gfm, language, deliver })
    this.pump()
  }

  /**
   * Starts the worker ahead of the first preview, so that its loading is not a preview's wait.
   * With a `sample`, and no text asked for yet, the worker also parses that text once: the
   * grammars it names load, and its parser and highlighter have run before a preview needs them.
   */
  warm(sample?: string, warmed?: () => void) {
    this.worker.warm()
    if (sample === undefined || this.sampled) return
    this.sampled = true
    this.warmed = warmed
    // Not a job: a preview asked meanwhile is answered beside it, waiting only for its own grammars.
    this.worker.send({ id: SAMPLE_ID, text: sample, gfm: true })
  }

  /** The view is gone: its parse, running or waiting, is dropped. */
  cancel(view: object) {
    this.pending.delete(view)
    if (this.running?.view === view) {
      this.stop()
      this.pump()
    }
  }

  private stop() {
    this.worker.stop()
    this.running = undefined
  }

  private fail() {
    const job = this.running
    this.running = undefined
    job?.deliver(job.text, job.early ?? { kind: 'fault' })
    this.pump()
  }

  private answered(answer: Answer) {
    if (answer.id === SAMPLE_ID) {
      if (answer.type === 'parsed' && answer.outcome.kind === 'tree') this.warmed?.()
      return
    }
    const job = this.running
    if (!job || answer.id !== job.id) return
    if (answer.type === 'early') {
      job.early = answer.outcome
      return
    }
    this.worker.done()
    this.running = undefined
    job.deliver(job.text, answer.outcome)
    this.pump()
  }

  private pump() {
    if (this.running) return
    const next = this.pending.values().next()
    if (next.done) return
    const job = next.value
    this.pending.delete(job.view)
    const id = this.nextId++
    this.running = { ...job, id }
    if (!this.worker.post({ id, text: job.text, gfm: job.gfm, ...(job.language !== undefined && { language: job.language }) })) {
      this.running = undefined
      job.deliver(job.text, { kind: 'fault' })
      this.pump()
    }
  }
}

const spawnWorker: () => WorkerLike = () =>
  new Worker(new URL('./worker.ts', import.meta.url), { type: 'module', name: 'markdown' }) as unknown as WorkerLike

let factory = spawnWorker
let shared: MarkdownRunner | undefined

export function markdownRunner(): MarkdownRunner {
  shared ??= new MarkdownRunner(factory)
  return shared
}

/** For tests: where workers come from (jsdom has none). */
export function setMarkdownWorkerFactory(spawn: () => WorkerLike) {
  factory = spawn
  shared = undefined
}
