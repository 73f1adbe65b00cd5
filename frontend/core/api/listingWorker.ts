// The GitHub listing worker: a folder listing is decoded and read here, off the page's thread.
import { answerListing, type ListingAnswer, type ListingRequest } from './listing'

const scope = self as unknown as { onmessage: ((e: MessageEvent<ListingRequest>) => void) | null; postMessage(m: ListingAnswer): void }
scope.onmessage = (e) => scope.postMessage(answerListing(e.data))
