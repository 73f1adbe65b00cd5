// Colours the editor's blocks in a worker, one block at a time, under a time budget. A grammar can
// take seconds on a block (a few long lines of CSS are enough) and no estimate of the text can tell
// which: a block past its budget ends the worker, stays plain, and the next block starts a fresh
// worker. The page only splits the text and draws what has arrived, so no text blocks it.
import { BudgetedWorker, WORKER_START_MS, type BudgetWorker } from '../../lib/budgetedWorker'
import type { ColourAnswer, ColourRequest } from './editorColour.worker'

export const BLOCK_BUDGET_MS = 1000
// Longer blocks stay plain untried: their colours would be drawn anew, whole, at each key in them.
export const BLOCK_MAX_CHARS = 30_000
export { WORKER_START_MS }

type Coloured = Exclude<ColourAnswer, { type: 'ready' }>
export type ColourWorker = BudgetWorker<ColourRequest, ColourAnswer>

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
  private readonly worker: BudgetedWorker<ColourRequest, Coloured>
  private running: { id: number; block: string } | undefined
  private nextId = 1

  constructor(
    /** Called when colours arrive for a wanted block. */
    private readonly changed: () => void,
    spawn: () => ColourWorker = factory,
    budgetMs = BLOCK_BUDGET_MS,
    startMs = WORKER_START_MS,
  ) {
    this.worker = new BudgetedWorker<ColourRequest, Coloured>({
      spawn: spawn as () => BudgetWorker<ColourRequest, Coloured>,
      label: '[editor] the colouring worker',
      budgetMs,
      startMs,
      answered: (answer) => this.answered(answer),
      overrun: () => this.overBudget(),
    })
  }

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
    this.worker.stop()
    this.running = undefined
    this.queue = []
  }

  private overBudget() {
    const block = this.running?.block
    this.running = undefined
    if (block !== undefined && this.wanted.has(block)) this.done.set(block, null)
    this.pump()
  }

  private answered(answer: Coloured) {
    const job = this.running
    if (!job || answer.id !== job.id) return
    this.worker.done()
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
    this.running = { id: this.nextId++, block }
    if (!this.worker.post({ id: this.running.id, block })) {
      this.running = undefined
      this.queue = []
    }
  }
}
