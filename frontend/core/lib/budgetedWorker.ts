// One module worker doing one job at a time under a time budget. Some jobs cost seconds on a text
// no estimate can tell in advance, and a worker's job cannot be stopped but by ending the worker
// (which also frees its memory): a job past its budget ends it, and the next job starts a fresh
// one. Loading the worker's script on a busy machine is not the job's fault: it has its own bound.

// Loading a worker's script on a busy machine can take seconds.
export const WORKER_START_MS = 15_000

/** What a worker answers first, once its script is loaded. */
export interface Ready {
  type: 'ready'
}

export interface BudgetWorker<Request, Answer> {
  postMessage(message: Request): void
  terminate(): void
  onmessage: ((e: { data: Answer | Ready }) => void) | null
  onerror: ((e: unknown) => void) | null
}

export interface BudgetedWorkerOptions<Request, Answer> {
  spawn: () => BudgetWorker<Request, Answer>
  /** The worker as the console names it, e.g. "[markdown] the preview worker". */
  label: string
  budgetMs: number
  startMs: number
  /** An answer of the worker now running (not its "ready"). */
  answered: (answer: Answer) => void
  /** The job ran past its bound, or the worker failed: the worker has been ended. */
  overrun: () => void
}

export class BudgetedWorker<Request, Answer> {
  private worker: BudgetWorker<Request, Answer> | undefined
  private ready = false
  private busy = false
  private timer: ReturnType<typeof setTimeout> | undefined

  constructor(private readonly options: BudgetedWorkerOptions<Request, Answer>) {}

  /** Starts the worker ahead of the first job, so that its loading is not a job's wait. */
  warm() {
    if (this.worker) return
    try {
      this.started()
    } catch (e) {
      console.error(`${this.options.label} could not start:`, e)
    }
  }

  /** Sends a message that is no job: no budget, and the worker may answer it among its jobs. */
  send(message: Request) {
    try {
      this.started().postMessage(message)
    } catch (e) {
      console.error(`${this.options.label} could not start:`, e)
    }
  }

  /** Sends a job, its budget running from now; false when the worker could not start. */
  post(message: Request): boolean {
    let worker: BudgetWorker<Request, Answer>
    try {
      worker = this.started()
    } catch (e) {
      console.error(`${this.options.label} could not start:`, e)
      return false
    }
    this.busy = true
    this.arm()
    worker.postMessage(message)
    return true
  }

  /** The job has its answer: its budget stops. */
  done() {
    this.busy = false
    clearTimeout(this.timer)
  }

  /** Ends the worker and the job it runs. */
  stop() {
    this.worker?.terminate()
    this.worker = undefined
    this.ready = false
    this.done()
  }

  private started(): BudgetWorker<Request, Answer> {
    if (this.worker) return this.worker
    const worker = this.options.spawn()
    this.worker = worker
    this.ready = false
    worker.onmessage = ({ data }) => {
      if (worker !== this.worker) return
      if ((data as Ready).type === 'ready') {
        this.ready = true
        if (this.busy) this.arm()
      } else this.options.answered(data as Answer)
    }
    worker.onerror = (e) => {
      if (worker !== this.worker) return
      console.error(`${this.options.label} failed:`, e)
      this.overrun()
    }
    return worker
  }

  private arm() {
    clearTimeout(this.timer)
    this.timer = setTimeout(() => this.overrun(), this.ready ? this.options.budgetMs : this.options.startMs)
  }

  private overrun() {
    this.stop()
    this.options.overrun()
  }
}
