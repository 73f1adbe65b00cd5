// Every request to the server ends: past its bound it is given up, reply body included (an
// aborted fetch fails the reading of its body too). A caller's own signal still ends it sooner.

/** A call that answers a small JSON reply. */
export const REQUEST_MS = 60_000
/** An AI reply streamed as it is written, or a file upload: far longer, still bounded. */
export const LONG_REQUEST_MS = 10 * 60_000

export function boundedFetch(url: string, init: RequestInit = {}, ms = REQUEST_MS): Promise<Response> {
  const controller = new AbortController()
  // The timer outlives the answer on purpose: it also bounds the reading of the body.
  setTimeout(() => controller.abort(new DOMException(`The server did not answer within ${ms / 1000} s`, 'TimeoutError')), ms)
  const caller = init.signal
  if (caller?.aborted) controller.abort(caller.reason)
  else caller?.addEventListener('abort', () => controller.abort(caller.reason), { once: true })
  return fetch(url, { ...init, signal: controller.signal })
}
