// Requests to one module worker, started on the first request and kept for the next ones; each
// answer finds its request by id. The page only waits, whatever the work costs the worker.
export interface JobWorker<Request, Answer> {
  postMessage(message: Request & { id: number }, transfer: Transferable[]): void
  terminate(): void
  onmessage: ((e: { data: Answer & { id: number } }) => void) | null
  onerror: ((e: unknown) => void) | null
}

interface Waiting<Answer> {
  resolve: (answer: Answer) => void
  reject: (error: unknown) => void
}

export interface WorkerJobsOptions<Request, Answer> {
  spawn: () => JobWorker<Request, Answer>
  /** The worker as the console names it, e.g. "[github] the listing worker". */
  label: string
  /** The error every waiting request ends with when the worker fails. */
  failure: string
  /** A request no longer wanted ends the worker when nothing else waits, so a long job does not hold up the next. */
  endIdleOnStop?: boolean
}

export class WorkerJobs<Request, Answer> {
  private worker: JobWorker<Request, Answer> | undefined
  private readonly waiting = new Map<number, Waiting<Answer>>()
  private nextId = 1

  constructor(private options: WorkerJobsOptions<Request, Answer>) {}

  private failAll(error: unknown) {
    this.worker?.terminate()
    this.worker = undefined
    for (const w of this.waiting.values()) w.reject(error)
    this.waiting.clear()
  }

  private started(): JobWorker<Request, Answer> {
    if (this.worker) return this.worker
    const w = this.options.spawn()
    w.onmessage = ({ data }) => {
      const job = this.waiting.get(data.id)
      this.waiting.delete(data.id)
      job?.resolve(data)
    }
    w.onerror = (e) => {
      console.error(`${this.options.label} failed:`, e)
      if (w === this.worker) this.failAll(new Error(this.options.failure))
    }
    this.worker = w
    return w
  }

  /** The worker's answer to `message`; `stop` ends the wait with its reason (a late answer is dropped). */
  run(message: Request, stop: AbortSignal, transfer: Transferable[] = []): Promise<Answer & { id: number }> {
    if (stop.aborted) return Promise.reject(stop.reason)
    return new Promise((resolve, reject) => {
      const id = this.nextId++
      const onStop = () => {
        if (!this.waiting.delete(id)) return
        reject(stop.reason)
        if (this.options.endIdleOnStop && this.waiting.size === 0) this.failAll(stop.reason)
      }
      stop.addEventListener('abort', onStop, { once: true })
      const settle = (then: () => void) => {
        stop.removeEventListener('abort', onStop)
        then()
      }
      this.waiting.set(id, {
        resolve: (answer) => settle(() => resolve(answer as Answer & { id: number })),
        reject: (e) => settle(() => reject(e)),
      })
      try {
        this.started().postMessage({ ...message, id }, transfer)
      } catch (e) {
        console.error(`${this.options.label} could not start:`, e)
        this.failAll(new Error(this.options.failure, { cause: e }))
      }
    })
  }

  /** For tests: where workers come from (jsdom and node have none). */
  setSpawn(spawn: () => JobWorker<Request, Answer>) {
    this.failAll(new Error('The worker was replaced'))
    this.options = { ...this.options, spawn }
  }
}
