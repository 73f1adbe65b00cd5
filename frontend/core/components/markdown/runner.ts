// Hands the previews' texts to one parse worker, one at a time, under a time budget. The parser
// grows with the square of the size on some texts, so no estimate of the text can tell in
// advance: a parse past its budget ends the worker (which frees its memory) and the preview shows
// the plain text, or the tree without its code highlighted when only the highlighting ran out of
// time. The next parse starts a fresh worker.
import type { ParseOutcome } from './parse'
import type { ParseRequest, WorkerAnswer } from './protocol'

export const PARSE_BUDGET_MS = 1500
// Loading the worker's script on a busy machine is not the parse's fault: it has its own bound.
export const WORKER_START_MS = 15_000

export interface WorkerLike {
  postMessage(message: ParseRequest): void
  terminate(): void
  onmessage: ((e: { data: WorkerAnswer }) => void) | null
  onerror: ((e: unknown) => void) | null
}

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
  private worker: WorkerLike | undefined
  private ready = false
  private running: (Job & { id: number; early?: ParseOutcome }) | undefined
  private timer: ReturnType<typeof setTimeout> | undefined
  private readonly pending = new Map<object, Job>()
  private nextId = 1

  constructor(
    private readonly spawn: () => WorkerLike,
    private readonly budgetMs = PARSE_BUDGET_MS,
    private readonly startMs = WORKER_START_MS,
  ) {}

  /**
   * Parses `text` for `view`, replacing whatever that view asked before. A text that only grows
   * (a streamed answer) lets the running parse finish and waits behind it as the latest text;
   * any other change ends the running parse. With a `language`, the text is a file shown as code.
   */
  request(view: object, text: string, gfm: boolean, deliver: Deliver, language?: string) {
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

  /** Starts the worker ahead of the first preview, so that its loading is not a preview's wait. */
  warm() {
    if (this.worker) return
    try {
      this.startWorker()
    } catch (e) {
      console.error('[markdown] the preview worker could not start:', e)
    }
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
    this.worker?.terminate()
    this.worker = undefined
    this.ready = false
    this.running = undefined
    clearTimeout(this.timer)
  }

  private startWorker(): WorkerLike {
    const worker = this.spawn()
    worker.onmessage = (e) => this.answered(worker, e.data)
    worker.onerror = (e) => {
      if (worker !== this.worker) return
      console.error('[markdown] the preview worker failed:', e)
      this.fail()
    }
    this.worker = worker
    this.ready = false
    return worker
  }

  private arm() {
    clearTimeout(this.timer)
    this.timer = setTimeout(() => this.fail(), this.ready ? this.budgetMs : this.startMs)
  }

  private fail() {
    const job = this.running
    this.stop()
    job?.deliver(job.text, job.early ?? { kind: 'fault' })
    this.pump()
  }

  private answered(worker: WorkerLike, answer: WorkerAnswer) {
    if (worker !== this.worker) return
    if (answer.type === 'ready') {
      this.ready = true
      if (this.running) this.arm()
      return
    }
    const job = this.running
    if (!job || answer.id !== job.id) return
    if (answer.type === 'early') {
      job.early = answer.outcome
      return
    }
    clearTimeout(this.timer)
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
    let worker: WorkerLike
    try {
      worker = this.worker ?? this.startWorker()
    } catch (e) {
      console.error('[markdown] the preview worker could not start:', e)
      job.deliver(job.text, { kind: 'fault' })
      this.pump()
      return
    }
    const id = this.nextId++
    this.running = { ...job, id }
    this.arm()
    worker.postMessage({ id, text: job.text, gfm: job.gfm, ...(job.language !== undefined && { language: job.language }) })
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
