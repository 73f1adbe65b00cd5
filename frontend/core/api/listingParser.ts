// Hands GitHub folder listings to one worker, started on the first listing and kept for the
// next ones. The page only waits: a listing as large as the walk's byte bound costs it nothing.
import type { ListingAnswer, ListingOutcome, ListingRequest } from './listing'

export interface ListingWorkerLike {
  postMessage(message: ListingRequest, transfer: Transferable[]): void
  terminate(): void
  onmessage: ((e: { data: ListingAnswer }) => void) | null
  onerror: ((e: unknown) => void) | null
}

interface Waiting {
  resolve: (outcome: ListingOutcome) => void
  reject: (error: unknown) => void
}

const spawnWorker = (): ListingWorkerLike =>
  new Worker(new URL('./listingWorker.ts', import.meta.url), { type: 'module', name: 'github-listing' }) as unknown as ListingWorkerLike

let factory = spawnWorker
let worker: ListingWorkerLike | undefined
const waiting = new Map<number, Waiting>()
let nextId = 1

function failAll(error: unknown) {
  worker?.terminate()
  worker = undefined
  for (const w of waiting.values()) w.reject(error)
  waiting.clear()
}

function started(): ListingWorkerLike {
  if (worker) return worker
  const w = factory()
  w.onmessage = (e) => {
    const job = waiting.get(e.data.id)
    waiting.delete(e.data.id)
    job?.resolve(e.data.outcome)
  }
  w.onerror = (e) => {
    console.error('[github] the listing worker failed:', e)
    if (w === worker) failAll(new Error('The GitHub listing could not be read'))
  }
  worker = w
  return w
}

/**
 * Reads a listing's bytes in the worker; the bytes are handed over, not copied. `stop` ends the
 * wait with its reason (the answer, when it comes, is dropped).
 */
export function parseListing(bytes: Uint8Array, maxEntries: number, stop: AbortSignal): Promise<ListingOutcome> {
  if (stop.aborted) return Promise.reject(stop.reason)
  return new Promise<ListingOutcome>((resolve, reject) => {
    const id = nextId++
    const onStop = () => {
      waiting.delete(id)
      reject(stop.reason)
    }
    stop.addEventListener('abort', onStop, { once: true })
    const settle = (then: () => void) => {
      stop.removeEventListener('abort', onStop)
      then()
    }
    waiting.set(id, { resolve: (o) => settle(() => resolve(o)), reject: (e) => settle(() => reject(e)) })
    try {
      started().postMessage({ id, bytes, maxEntries }, [bytes.buffer])
    } catch (e) {
      console.error('[github] the listing worker could not start:', e)
      failAll(new Error('The GitHub listing could not be read', { cause: e }))
    }
  })
}

/** For tests: where listing workers come from (jsdom and node have none). */
export function setListingWorkerFactory(spawn: () => ListingWorkerLike) {
  failAll(new Error('The listing worker was replaced'))
  factory = spawn
}
