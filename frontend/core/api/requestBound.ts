// Every request to the server ends: past its bound it is given up, reply body included. A
// caller's own signal still ends it sooner. The timers and the caller's listener go as soon as
// the reply has been read, or the request has failed.
import { getServerStallMs } from './buildSettings'
import { NO_BODY, watchedSend } from './watchedSend'

export interface RequestBound {
  /** The whole request, reply body included. */
  totalMs: number
  /** The longest wait for the next piece of the reply: its headers, then each piece of its body. */
  stallMs?: number
  /** The request sends a large body: it goes where its bytes going out can be watched, each resetting the stall. */
  sends?: boolean
}

/** A call that answers a small JSON reply. */
export const SMALL_CALL: RequestBound = { totalMs: 60_000 }
/** A skill's files coming in: given up when they stop, never while they still come on a slow line. */
export const TRANSFER: RequestBound = { totalMs: 30 * 60_000, stallMs: getServerStallMs() }
/** A skill's files going out, then the reply coming in: given up when nothing moves either way. */
export const UPLOAD: RequestBound = { ...TRANSFER, sends: true }
/** An AI reply streamed as it is written: the model may pause to think, so it gets a longer stall. */
export const AI_STREAM: RequestBound = { totalMs: 10 * 60_000, stallMs: 60_000 }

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
const timeout = (message: string) => new DOMException(message, 'TimeoutError')

export async function boundedFetch(url: string, init: RequestInit = {}, bound: RequestBound = SMALL_CALL): Promise<Response> {
  const d = deadline(bound.totalMs, () => timeout(`The server did not answer within ${seconds(bound.totalMs)} s`), init.signal)
  const { stallMs } = bound
  // Where no XMLHttpRequest is (a test under node), bytes going out cannot be watched: no stall
  // counts before the headers.
  const watched = bound.sends === true && typeof XMLHttpRequest !== 'undefined'
  let stall: ReturnType<typeof setTimeout> | undefined
  const arm = () => {
    if (stallMs === undefined) return
    clearTimeout(stall)
    stall = setTimeout(() => d.end(timeout(`${watched ? 'Nothing moved to or from the server' : 'The server sent nothing'} for ${seconds(stallMs)} s`)), stallMs)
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
    const sent = watched ? watchedSend(url, init, d.signal, arm) : fetch(url, { ...init, signal: d.signal })
    res = await Promise.race([sent, stopped])
  } catch (e) {
    finish()
    throw d.signal.aborted ? d.signal.reason : e
  }
  if (!res.body || NO_BODY.has(res.status)) {
    finish()
    return res
  }
  arm()
  const reader = res.body.getReader()
  const body = new ReadableStream<Uint8Array>({
    async pull(controller) {
      try {
        const { done, value } = await Promise.race([reader.read(), stopped])
        if (done) {
          finish()
          controller.close()
          return
        }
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
  return new Response(body, { status: res.status, statusText: res.statusText, headers: res.headers })
}
