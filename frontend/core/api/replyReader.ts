// Long list replies (a catalog page, a search, the user's skills, the public listing) are parsed
// and checked in a module worker. Its records come back in slices, the next asked for only once
// the page has taken the last: each slice is a task of its own, so frames are drawn between them,
// where one parse and one copy of twenty thousand records would block the page for a second.
// Where no worker can run (tests, an old engine) the same checks run on the page.
import { checkReplyText, joinReply, ReplyRefused, type CheckedReply, type ReplyKind } from './replyCheck'

export { ReplyRefused, type ReplyKind }

/** Records per slice: taking one in costs the page a few milliseconds. */
export const SLICE = 500

export type ReplyRequest =
  | { id: number; kind: ReplyKind; text?: string; bytes?: ArrayBuffer }
  | { id: number; next: true }

export type ReplyAnswer =
  | { id: number; refused: { message: string; syntax: boolean; logged?: string } }
  | { id: number; first?: Omit<CheckedReply, 'list'> & { listed: boolean }; slice: unknown[]; done: boolean }

const decode = (req: { text?: string; bytes?: ArrayBuffer }) => req.text ?? new TextDecoder().decode(req.bytes ?? new ArrayBuffer(0))

/** The worker's side: answers each request with the reply's head and first slice, then a slice per `next`. */
export function serveReplies(post: (answer: ReplyAnswer) => void, slice = SLICE): (request: ReplyRequest) => void {
  const open = new Map<number, { list: unknown[]; at: number }>()
  const send = (id: number, first?: Omit<CheckedReply, 'list'> & { listed: boolean }) => {
    const state = open.get(id)
    const list = state?.list ?? []
    const at = state?.at ?? 0
    const part = list.slice(at, at + slice)
    const done = at + slice >= list.length
    if (done) open.delete(id)
    else state!.at = at + slice
    post(first ? { id, first, slice: part, done } : { id, slice: part, done })
  }
  return (request) => {
    if ('next' in request) {
      if (open.has(request.id)) send(request.id)
      return
    }
    let checked: CheckedReply
    try {
      checked = checkReplyText(request.kind, decode(request))
    } catch (e) {
      const { syntax, logged } = e instanceof ReplyRefused ? e : { syntax: false, logged: undefined }
      post({ id: request.id, refused: { message: e instanceof Error ? e.message : String(e), syntax, logged } })
      return
    }
    const { list, ...head } = checked
    open.set(request.id, { list: list ?? [], at: 0 })
    send(request.id, { ...head, listed: list !== null })
  }
}

export interface ReplyWorkerLike {
  postMessage(message: ReplyRequest, transfer?: Transferable[]): void
  terminate(): void
  onmessage: ((e: { data: ReplyAnswer }) => void) | null
  onerror: ((e: unknown) => void) | null
}

interface Reading {
  resolve: (checked: CheckedReply) => void
  reject: (error: unknown) => void
  first?: Omit<CheckedReply, 'list'> & { listed: boolean }
  list: unknown[]
}

const defaultSpawn = (): ReplyWorkerLike | null =>
  typeof Worker === 'undefined' ? null : (new Worker(new URL('./replyWorker.ts', import.meta.url), { type: 'module', name: 'replies' }) as unknown as ReplyWorkerLike)

let spawn: () => ReplyWorkerLike | null = defaultSpawn
let worker: ReplyWorkerLike | null = null
const reading = new Map<number, Reading>()
let nextId = 1

function failAll(error: unknown) {
  worker?.terminate()
  worker = null
  for (const r of reading.values()) r.reject(error)
  reading.clear()
}

function receive({ data }: { data: ReplyAnswer }) {
  const r = reading.get(data.id)
  if (!r) return
  if ('refused' in data) {
    reading.delete(data.id)
    r.reject(new ReplyRefused(data.refused.message, data.refused.syntax, data.refused.logged))
    return
  }
  if (data.first) r.first = data.first
  for (const item of data.slice) r.list.push(item)
  if (!data.done) {
    worker?.postMessage({ id: data.id, next: true })
    return
  }
  reading.delete(data.id)
  const { listed, ...head } = r.first!
  r.resolve({ ...head, list: listed ? r.list : null })
}

function started(): ReplyWorkerLike | null {
  if (worker) return worker
  const w = spawn()
  if (!w) return null
  w.onmessage = receive
  w.onerror = (e) => {
    console.error('[replies] the reply worker failed:', e)
    if (w === worker) failAll(new Error('The reply could not be read'))
  }
  worker = w
  return w
}

function checkedReply(kind: ReplyKind, body: string | ArrayBuffer): Promise<CheckedReply> {
  const w = started()
  if (!w) return Promise.resolve().then(() => checkReplyText(kind, typeof body === 'string' ? body : new TextDecoder().decode(body)))
  return new Promise((resolve, reject) => {
    const id = nextId++
    reading.set(id, { resolve, reject, list: [] })
    try {
      if (typeof body === 'string') w.postMessage({ id, kind, text: body })
      else w.postMessage({ id, kind, bytes: body }, [body])
    } catch (e) {
      console.error('[replies] the reply worker could not start:', e)
      failAll(new Error('The reply could not be read', { cause: e }))
    }
  })
}

/**
 * A reply's text (or its UTF-8 bytes, which are handed over, not copied), parsed and checked as
 * `kind` says. Rejects with ReplyRefused when it is not JSON or not of the kind's shape.
 */
export async function readReply(kind: ReplyKind, body: string | ArrayBuffer): Promise<{ value: unknown; logged?: string }> {
  const checked = await checkedReply(kind, body)
  return { value: joinReply(checked), logged: checked.logged }
}

/** For tests: where reply workers come from (null: the checks run on the page). */
export function setReplyWorkerFactory(make: () => ReplyWorkerLike | null) {
  failAll(new Error('The worker was replaced'))
  spawn = make
}
