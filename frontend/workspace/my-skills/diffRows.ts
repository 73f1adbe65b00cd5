// The line diff of one changed file as rows, computed in the diff worker (diffWorker.ts) so two
// long versions never hold up the page. A row is a kind and the index of its line: in the old
// text for kept and removed lines, in the new text for added ones. Both arrays are handed back,
// not copied; the page splits the two texts itself to draw the rows it shows.
import { WorkerJobs, type JobWorker } from '@core/lib/workerJobs'
import { lineDiff, lineDiffTooLarge, splitLines } from './lineDiff'

export const KEPT = 0
export const ADDED = 1
export const REMOVED = 2
export type RowKind = typeof KEPT | typeof ADDED | typeof REMOVED

export interface DiffRequest {
  id: number
  status: string
  oldText?: string
  newText?: string
}

export interface DiffRows {
  kinds: Uint8Array
  index: Int32Array
  /** The texts were too large for the exact diff, so the plain form was given. */
  tooLarge: boolean
}

export interface DiffAnswer extends DiffRows {
  id: number
}

function allOf(kind: number, count: number): DiffRows {
  const index = new Int32Array(count)
  for (let i = 0; i < count; i++) index[i] = i
  return { kinds: new Uint8Array(count).fill(kind), index, tooLarge: false }
}

/** The rows of a change: every line of an added or deleted file, the line diff of a modified one. */
export function diffRows({ status, oldText, newText }: Omit<DiffRequest, 'id'>): DiffRows {
  if (status === 'added' && newText) return allOf(ADDED, splitLines(newText).length)
  if (status === 'deleted' && oldText) return allOf(REMOVED, splitLines(oldText).length)
  if (status !== 'modified' || !oldText || !newText) return allOf(KEPT, 0)
  const entries = lineDiff(oldText, newText)
  const kinds = new Uint8Array(entries.length)
  const index = new Int32Array(entries.length)
  // The diff walks both texts forwards, so each side's next line is the one after its last.
  let oldAt = 0
  let newAt = 0
  entries.forEach((entry, row) => {
    if (entry.type === 'added') {
      kinds[row] = ADDED
      index[row] = newAt++
    } else {
      kinds[row] = entry.type === 'removed' ? REMOVED : KEPT
      index[row] = oldAt++
      if (entry.type === 'same') newAt++
    }
  })
  return { kinds, index, tooLarge: lineDiffTooLarge(oldText, newText) }
}

export function answerDiff({ id, ...change }: DiffRequest): DiffAnswer {
  return { id, ...diffRows(change) }
}

export type DiffWorkerLike = JobWorker<Omit<DiffRequest, 'id'>, DiffRows>

const jobs = new WorkerJobs<Omit<DiffRequest, 'id'>, DiffRows>({
  spawn: () => new Worker(new URL('./diffWorker.ts', import.meta.url), { type: 'module', name: 'line-diff' }) as unknown as DiffWorkerLike,
  label: '[MySkills] the diff worker',
  failure: 'The comparison could not be computed',
  endIdleOnStop: true,
})

/** The change's rows from the worker; a diff no longer wanted (`stop`) ends a busy worker. */
export async function computeDiffRows(change: Omit<DiffRequest, 'id'>, stop: AbortSignal): Promise<DiffRows> {
  const { kinds, index, tooLarge } = await jobs.run(change, stop)
  return { kinds, index, tooLarge }
}

/** For tests: where diff workers come from (jsdom and node have none). */
export function setDiffWorkerFactory(spawn: () => DiffWorkerLike) {
  jobs.setSpawn(spawn)
}
