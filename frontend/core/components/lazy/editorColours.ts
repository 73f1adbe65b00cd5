// Colours the editor's blocks in a worker, one block at a time, under a time budget. A grammar can
// take seconds on a block (a few long lines of CSS are enough) and no estimate of the text can tell
// which: a block past its budget ends the worker, stays plain, and the next block starts a fresh
// worker. The page only splits the text and draws what has arrived, so no text blocks it.
import type { ColourAnswer, ColourRequest } from './editorColour.worker'

export const BLOCK_BUDGET_MS = 1000
// Longer blocks stay plain untried: their colours would be drawn anew, whole, at each key in them.
export const BLOCK_MAX_CHARS = 30_000
// Loading the worker's script on a busy machine is not the block's fault: it has its own bound.
export const WORKER_START_MS = 15_000

export interface ColourWorker {
  postMessage(message: ColourRequest): void
  terminate(): void
  onmessage: ((e: { data: ColourAnswer }) => void) | null
  onerror: ((e: unknown) => void) | null
}

const spawnWorker = (): ColourWorker =>
  new Worker(new URL('./editorColour.worker.ts', import.meta.url), { type: 'module', name: 'editor-colours' }) as unknown as ColourWorker

let factory = spawnWorker

/** For tests: where workers come from (jsdom has none). */
export function setColourWorkerFactory(spawn: () => ColourWorker) {
  factory = spawn
}

export class EditorColours {
  /** Coloured HTML per block text, a string per piece; null where the block took past its budget. */
  private readonly done = new Map<string, string[] | null>()
  private wanted = new Set<string>()
  private queue: string[] = []
  private worker: ColourWorker | undefined
  private ready = false
  private running: { id: number; block: string } | undefined
  private timer: ReturnType<typeof setTimeout> | undefined
  private nextId = 1

  constructor(
    /** Called when colours arrive for a wanted block. */
    private readonly changed: () => void,
    private readonly spawn: () => ColourWorker = factory,
    private readonly budgetMs = BLOCK_BUDGET_MS,
    private readonly startMs = WORKER_START_MS,
  ) {}

  /** The block's coloured HTML, a string per piece, when it has arrived. */
  html(block: string): string[] | undefined {
    return this.done.get(block) ?? undefined
  }

  /** The text now shown, as its blocks: those not coloured yet are queued, first to last. */
  show(blocks: string[]) {
    this.wanted = new Set(blocks)
    for (const block of this.done.keys()) if (!this.wanted.has(block)) this.done.delete(block)
    for (const block of this.wanted) if (block.length > BLOCK_MAX_CHARS) this.done.set(block, null)
    this.queue = [...this.wanted].filter((b) => !this.done.has(b) && b !== this.running?.block)
    this.pump()
  }

  dispose() {
    this.stop()
    this.queue = []
  }

  private stop() {
    this.worker?.terminate()
    this.worker = undefined
    this.ready = false
    this.running = undefined
    clearTimeout(this.timer)
  }

  private startWorker(): ColourWorker {
    const worker = this.spawn()
    this.worker = worker
    worker.onmessage = (e) => this.answered(worker, e.data)
    worker.onerror = (e) => {
      if (worker !== this.worker) return
      console.error('[editor] the colouring worker failed:', e)
      this.overBudget()
    }
    return worker
  }

  private arm() {
    clearTimeout(this.timer)
    this.timer = setTimeout(() => this.overBudget(), this.ready ? this.budgetMs : this.startMs)
  }

  private overBudget() {
    const block = this.running?.block
    this.stop()
    if (block !== undefined && this.wanted.has(block)) this.done.set(block, null)
    this.pump()
  }

  private answered(worker: ColourWorker, answer: ColourAnswer) {
    if (worker !== this.worker) return
    if (answer.type === 'ready') {
      this.ready = true
      if (this.running) this.arm()
      return
    }
    const job = this.running
    if (!job || answer.id !== job.id) return
    clearTimeout(this.timer)
    this.running = undefined
    if (this.wanted.has(job.block)) {
      this.done.set(job.block, answer.html)
      this.changed()
    }
    this.pump()
  }

  private pump() {
    if (this.running) return
    const block = this.queue.shift()
    if (block === undefined) return
    let worker: ColourWorker
    try {
      worker = this.worker ?? this.startWorker()
    } catch (e) {
      console.error('[editor] the colouring worker could not start:', e)
      this.queue = []
      return
    }
    this.running = { id: this.nextId++, block }
    this.arm()
    worker.postMessage({ id: this.running.id, block })
  }
}
