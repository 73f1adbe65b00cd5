// Every request to the server ends: past its bound it is given up, reply body included. A
// caller's own signal still ends it sooner. The timers and the caller's listener go as soon as
// the reply has been read, or the request has failed. No reply is taken past its cap of bytes.
import i18n from 'i18next'
import { getServerStallMs } from './buildSettings'
import { NO_BODY, watchedSend } from './watchedSend'

export interface RequestBound {
  /** The whole request, reply body included. */
  totalMs: number
  /** The longest wait for the next piece of the reply: its headers, then each piece of its body. */
  stallMs?: number
  /** The request sends a large body: it goes where its bytes going out can be watched, each resetting the stall. */
  sends?: boolean
  /**
   * The most bytes the reply's body may carry. A reply that declares more fails at its headers,
   * one that comes without a length as soon as its bytes pass the cap: it is never read whole.
   */
  maxBytes: number
}

const MB = 1024 * 1024

/** A call that answers a small JSON reply. */
export const SMALL_CALL: RequestBound = { totalMs: 60_000, maxBytes: 16 * MB }
/** A long list (the user's skills, a page of the public listing): 20,000 records are about 15 MB. */
export const LIST_CALL: RequestBound = { ...SMALL_CALL, maxBytes: 64 * MB }
/** A skill's files coming in: given up when they stop, never while they still come on a slow line. */
export const TRANSFER: RequestBound = { totalMs: 30 * 60_000, stallMs: getServerStallMs(), maxBytes: 128 * MB }
/** A skill's files going out, then the reply coming in: given up when nothing moves either way. */
export const UPLOAD: RequestBound = { ...TRANSFER, sends: true }
/** An AI reply streamed as it is written: the model may pause to think, so it gets a longer stall. */
export const AI_STREAM: RequestBound = { totalMs: 10 * 60_000, stallMs: 60_000, maxBytes: 32 * MB }

/** A reply larger than its call's cap; the message is for the user. */
export class ReplyTooLarge extends Error {
  constructor(readonly maxBytes: number) {
    super(i18n.t('records.tooLarge', { megabytes: Math.round(maxBytes / MB) }))
  }
}

// A reply whose body a cap refused hands that refusal itself to every reader of its body: the
// web view gives a body's readers only the text of the error its stream ended with.
class CappedResponse extends Response {
  constructor(body: ReadableStream<Uint8Array>, init: ResponseInit, private readonly refused: () => ReplyTooLarge | undefined) {
    super(body, init)
  }
  get refusal() {
    return this.refused()
  }
  private own<T>(reading: Promise<T>): Promise<T> {
    return reading.catch((e: unknown) => {
      throw this.refusal ?? e
    })
  }
  override arrayBuffer() {
    return this.own(super.arrayBuffer())
  }
  override blob() {
    return this.own(super.blob())
  }
  override json() {
    return this.own(super.json())
  }
  override text() {
    return this.own(super.text())
  }
}

/** Why the reply's body was refused, when its cap refused it. */
export function capRefusal(res: Response): ReplyTooLarge | undefined {
  return res instanceof CappedResponse ? res.refusal : undefined
}

export interface Deadline {
  /** Fires at the deadline, when the caller's signal does, or by `end`; its reason says which. */
  signal: AbortSignal
  end: (reason: unknown) => void
  /** Clears the timer and lets go of the caller's signal. */
  done: () => void
}

/** A signal that fires `ms` on with `late()`, or with the caller's own signal; cleared by `done`. */
export function deadline(ms: number, late: () => unknown, caller?: AbortSignal | null): Deadline {
  const controller = new AbortController()
  const end = (reason: unknown) => {
    if (!controller.signal.aborted) controller.abort(reason)
  }
  const timer = setTimeout(() => end(late()), ms)
  const cancel = () => end(caller?.reason ?? new DOMException('The request was cancelled', 'AbortError'))
  if (caller?.aborted) cancel()
  else caller?.addEventListener('abort', cancel, { once: true })
  return {
    signal: controller.signal,
    end,
    done: () => {
      clearTimeout(timer)
      caller?.removeEventListener('abort', cancel)
    },
  }
}

const seconds = (ms: number) => Math.max(1, Math.round(ms / 1000))
const ENGLISH = {
  noAnswer: 'The server did not answer within {{seconds}} s',
  nothingMoved: 'Nothing moved to or from the server for {{seconds}} s',
  nothingSent: 'The server sent nothing for {{seconds}} s',
}
// In the page's language; the English stands where no translations are loaded (unit tests).
const timeout = (key: 'noAnswer' | 'nothingMoved' | 'nothingSent', ms: number) =>
  new DOMException(i18n.t(`records.${key}`, { seconds: seconds(ms), defaultValue: ENGLISH[key] }), 'TimeoutError')

export async function boundedFetch(url: string, init: RequestInit = {}, bound: RequestBound = SMALL_CALL): Promise<Response> {
  const d = deadline(bound.totalMs, () => timeout('noAnswer', bound.totalMs), init.signal)
  const { stallMs } = bound
  // Where no XMLHttpRequest is (a test under node), bytes going out cannot be watched: no stall
  // counts before the headers.
  const watched = bound.sends === true && typeof XMLHttpRequest !== 'undefined'
  let stall: ReturnType<typeof setTimeout> | undefined
  const arm = () => {
    if (stallMs === undefined) return
    clearTimeout(stall)
    stall = setTimeout(() => d.end(timeout(watched ? 'nothingMoved' : 'nothingSent', stallMs)), stallMs)
  }
  const finish = () => {
    clearTimeout(stall)
    d.done()
  }
  // Settles every wait below, whatever the platform's fetch does with the abort.
  const stopped = new Promise<never>((_, reject) => d.signal.addEventListener('abort', () => reject(d.signal.reason), { once: true }))
  stopped.catch(() => {})
  if (!bound.sends || watched) arm()
  let res: Response
  try {
    // An upload's reply is read whole by the XHR: its cap ends it as the bytes pass it.
    const moved = (replyBytes?: number) => {
      if (replyBytes !== undefined && replyBytes > bound.maxBytes) d.end(new ReplyTooLarge(bound.maxBytes))
      else arm()
    }
    const sent = watched ? watchedSend(url, init, d.signal, moved) : fetch(url, { ...init, signal: d.signal })
    res = await Promise.race([sent, stopped])
  } catch (e) {
    finish()
    throw d.signal.aborted ? d.signal.reason : e
  }
  if (!res.body || NO_BODY.has(res.status)) {
    finish()
    return res
  }
  let refusal: ReplyTooLarge | undefined
  const refuse = () => (refusal = new ReplyTooLarge(bound.maxBytes))
  const made = (body: ReadableStream<Uint8Array>) =>
    new CappedResponse(body, { status: res.status, statusText: res.statusText, headers: res.headers }, () => refusal)
  if (Number(res.headers.get('Content-Length')) > bound.maxBytes) {
    // Nothing of it is read: the connection goes now, and reading the body fails.
    finish()
    void res.body.cancel().catch(() => {})
    const refused = refuse()
    return made(new ReadableStream({ start: (controller) => controller.error(refused) }))
  }
  arm()
  const reader = res.body.getReader()
  let received = 0
  const body = new ReadableStream<Uint8Array>({
    async pull(controller) {
      try {
        const { done, value } = await Promise.race([reader.read(), stopped])
        if (done) {
          finish()
          controller.close()
          return
        }
        received += value.byteLength
        if (received > bound.maxBytes) throw refuse()
        arm()
        controller.enqueue(value)
      } catch (e) {
        finish()
        controller.error(d.signal.aborted ? d.signal.reason : e)
        void reader.cancel().catch(() => {})
      }
    },
    cancel(reason) {
      finish()
      return reader.cancel(reason)
    },
  })
  return made(body)
}
