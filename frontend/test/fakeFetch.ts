// A recording stand-in for fetch: each call is matched against the routes
// in order (method and URL test); the first match answers.
export interface RecordedCall {
  url: string
  method: string
  headers: Record<string, string>
  body: string | undefined
}

type Answer = Response | ((call: RecordedCall) => Response | Promise<Response>)

interface Route {
  method: string
  match: (url: string) => boolean
  answer: Answer
  times: number
}

export interface FakeFetch {
  fetch: typeof fetch
  calls: RecordedCall[]
  on(method: string, url: string | RegExp | ((url: string) => boolean), answer: Answer, times?: number): FakeFetch
  callsTo(fragment: string): RecordedCall[]
}

export function jsonResponse(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } })
}

export function textResponse(status: number, body: string | Uint8Array): Response {
  return new Response(body as BodyInit, { status })
}

/** A response whose body arrives in the given pieces (text or bytes). */
export function streamResponse(pieces: (string | Uint8Array)[], status = 200): Response {
  const enc = new TextEncoder()
  const stream = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const p of pieces) controller.enqueue(typeof p === 'string' ? enc.encode(p) : p)
      controller.close()
    },
  })
  return new Response(stream, { status })
}

function headerRecord(h: HeadersInit | undefined): Record<string, string> {
  const out: Record<string, string> = {}
  new Headers(h ?? {}).forEach((v, k) => (out[k] = v))
  return out
}

export function createFakeFetch(): FakeFetch {
  const routes: Route[] = []
  const calls: RecordedCall[] = []
  const fake: FakeFetch = {
    calls,
    on(method, url, answer, times = Infinity) {
      const match = typeof url === 'string' ? (u: string) => u === url : url instanceof RegExp ? (u: string) => url.test(u) : url
      routes.push({ method, match, answer, times })
      return fake
    },
    callsTo(fragment) {
      return calls.filter((c) => c.url.includes(fragment))
    },
    fetch: (async (input: RequestInfo | URL, init?: RequestInit) => {
      const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url
      const call: RecordedCall = {
        url,
        method: (init?.method ?? 'GET').toUpperCase(),
        headers: headerRecord(init?.headers),
        body: typeof init?.body === 'string' ? init.body : undefined,
      }
      calls.push(call)
      if (init?.signal?.aborted) throw new DOMException('The operation was aborted.', 'AbortError')
      const route = routes.find((r) => r.times > 0 && (r.method === '*' || r.method === call.method) && r.match(url))
      if (!route) throw new TypeError(`fetch failed: no fake route for ${call.method} ${url}`)
      route.times -= 1
      return typeof route.answer === 'function' ? route.answer(call) : route.answer.clone()
    }) as typeof fetch,
  }
  return fake
}
