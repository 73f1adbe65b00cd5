// A request that sends a large body goes over XMLHttpRequest: its upload events show the bytes
// going out, which fetch does not, so a server that takes the body and never answers is told
// from a slow line that still carries it.

// Replies that carry no body whatever the server sent.
export const NO_BODY = new Set([101, 204, 205, 304])
const HEADERS_RECEIVED = 2

function replyHeaders(raw: string): Headers {
  const headers = new Headers()
  for (const line of raw.split(/\r?\n/)) {
    const colon = line.indexOf(':')
    if (colon <= 0) continue
    try {
      headers.append(line.slice(0, colon).trim(), line.slice(colon + 1).trim())
    } catch {
      // a header the Headers class refuses says nothing the caller reads
    }
  }
  return headers
}

/**
 * Sends the request and answers its reply, read whole. `moved` is called whenever bytes go out,
 * once all of them are out, when the reply's headers come and whenever its bytes come in, then
 * with the count of them so far (so a cap can end the request before the reply is whole); the
 * caller bounds the waits between. `signal` aborts the request with its reason.
 */
export function watchedSend(url: string, init: RequestInit, signal: AbortSignal, moved: (replyBytes?: number) => void): Promise<Response> {
  if (signal.aborted) return Promise.reject(signal.reason)
  return new Promise<Response>((resolve, reject) => {
    const xhr = new XMLHttpRequest()
    const stop = () => {
      xhr.abort()
      reject(signal.reason)
    }
    const settle = (then: () => void) => {
      signal.removeEventListener('abort', stop)
      then()
    }
    signal.addEventListener('abort', stop, { once: true })
    xhr.open(init.method ?? 'GET', url)
    xhr.responseType = 'arraybuffer'
    new Headers(init.headers ?? {}).forEach((value, name) => xhr.setRequestHeader(name, value))
    // Listeners on `upload` must be in place before `send` for its events to fire at all.
    xhr.upload.onprogress = () => moved()
    xhr.upload.onload = () => moved()
    xhr.onreadystatechange = () => {
      if (xhr.readyState === HEADERS_RECEIVED) moved()
    }
    xhr.onprogress = (e) => moved(e.loaded)
    xhr.onload = () =>
      settle(() => {
        try {
          const body = NO_BODY.has(xhr.status) ? null : (xhr.response as ArrayBuffer | null)
          resolve(new Response(body, { status: xhr.status, statusText: xhr.statusText, headers: replyHeaders(xhr.getAllResponseHeaders()) }))
        } catch (e) {
          reject(e)
        }
      })
    // The platform's fetch words a failed connection so; the XHR gives no text of its own.
    xhr.onerror = () => settle(() => reject(new TypeError('Load failed')))
    xhr.onabort = () => settle(() => reject(signal.aborted ? signal.reason : new DOMException('The request was cancelled', 'AbortError')))
    xhr.send((init.body ?? null) as XMLHttpRequestBodyInit | null)
  })
}
