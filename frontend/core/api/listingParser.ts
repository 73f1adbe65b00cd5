// Hands GitHub folder listings to one worker, started on the first listing and kept for the
// next ones. The page only waits: a listing as large as the walk's byte bound costs it nothing.
import { WorkerJobs, type JobWorker } from '../lib/workerJobs'
import type { ListingOutcome, ListingRequest } from './listing'

export type ListingWorkerLike = JobWorker<Omit<ListingRequest, 'id'>, { outcome: ListingOutcome }>

const jobs = new WorkerJobs<Omit<ListingRequest, 'id'>, { outcome: ListingOutcome }>({
  spawn: () => new Worker(new URL('./listingWorker.ts', import.meta.url), { type: 'module', name: 'github-listing' }) as unknown as ListingWorkerLike,
  label: '[github] the listing worker',
  failure: 'The GitHub listing could not be read',
})

/**
 * Reads a listing's bytes in the worker; the bytes are handed over, not copied. `stop` ends the
 * wait with its reason (the answer, when it comes, is dropped).
 */
export async function parseListing(bytes: Uint8Array, maxEntries: number, stop: AbortSignal): Promise<ListingOutcome> {
  return (await jobs.run({ bytes, maxEntries }, stop, [bytes.buffer])).outcome
}

/** For tests: where listing workers come from (jsdom and node have none). */
export function setListingWorkerFactory(spawn: () => ListingWorkerLike) {
  jobs.setSpawn(spawn)
}
