// Reading a GitHub folder listing: the reply's bytes to the entries the walk follows. Runs in
// the listing worker (listingWorker.ts), so a listing of millions of entries costs that thread.
export interface ContentsEntry {
  type: 'file' | 'dir'
  name: string
  path: string
}

export type ListingOutcome = { kind: 'entries'; entries: ContentsEntry[] } | { kind: 'notList' } | { kind: 'tooMany' }

// Entries are checked here, where they enter: one that is not a record with text `name` and
// `path` cannot be followed and is left out, as are entries of types other than file and folder.
function entryOf(item: unknown): ContentsEntry | null {
  if (typeof item !== 'object' || item === null) return null
  const { type, name, path } = item as Record<string, unknown>
  if ((type !== 'file' && type !== 'dir') || typeof name !== 'string' || typeof path !== 'string') return null
  return { type, name, path }
}

/** The listing's entries; more than `maxEntries` followable ones is answered as too many. */
export function readListing(bytes: Uint8Array, maxEntries: number): ListingOutcome {
  let body: unknown
  try {
    body = JSON.parse(new TextDecoder().decode(bytes))
  } catch {
    return { kind: 'notList' }
  }
  if (!Array.isArray(body)) return { kind: 'notList' }
  const entries: ContentsEntry[] = []
  for (const item of body) {
    const entry = entryOf(item)
    if (!entry) continue
    if (entries.length === maxEntries) return { kind: 'tooMany' }
    entries.push(entry)
  }
  return { kind: 'entries', entries }
}

export interface ListingRequest {
  id: number
  bytes: Uint8Array
  maxEntries: number
}

export interface ListingAnswer {
  id: number
  outcome: ListingOutcome
}

export function answerListing({ id, bytes, maxEntries }: ListingRequest): ListingAnswer {
  return { id, outcome: readListing(bytes, maxEntries) }
}
