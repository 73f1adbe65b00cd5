// jsdom and node have no workers: GitHub listings are read inline, answering at once, with the same code.
import { answerListing, type ListingRequest } from '@core/api/listing'
import type { ListingWorkerLike } from '@core/api/listingParser'

export class InlineListingWorker implements ListingWorkerLike {
  onmessage: ListingWorkerLike['onmessage'] = null
  onerror: ListingWorkerLike['onerror'] = null
  postMessage(request: ListingRequest) {
    this.onmessage?.({ data: answerListing(request) })
  }
  terminate() {}
}
