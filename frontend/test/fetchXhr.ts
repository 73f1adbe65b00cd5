// A stand-in for XMLHttpRequest that sends through the global fetch, so the fake fetch of a test
// answers uploads too. The body goes out by `outgoing` (at once unless a test paces it), then
// the reply's headers and each piece of its body fire the events a browser's would.
export class FetchXhr {
  static readonly HEADERS_RECEIVED = 2
  readonly HEADERS_RECEIVED = 2
  /** How the body goes out: `progress` for each piece; resolves once all of it is out. */
  static outgoing: (body: unknown, progress: () => void) => Promise<void> = async () => {}

  readyState = 0
  status = 0
  statusText = ''
  responseType = ''
  response: ArrayBuffer | null = null
  upload: { onprogress: (() => void) | null; onload: (() => void) | null } = { onprogress: null, onload: null }
  onreadystatechange: (() => void) | null = null
  onprogress: ((e: { loaded: number }) => void) | null = null
  onload: (() => void) | null = null
  onerror: (() => void) | null = null
  onabort: (() => void) | null = null

  private method = 'GET'
  private url = ''
  private readonly headers = new Headers()
  private replyHeaders = new Headers()
  private readonly stop = new AbortController()

  open(method: string, url: string) {
    this.method = method
    this.url = url
    this.readyState = 1
  }

  setRequestHeader(name: string, value: string) {
    this.headers.set(name, value)
  }

  getAllResponseHeaders(): string {
    let all = ''
    this.replyHeaders.forEach((value, name) => (all += `${name}: ${value}\r\n`))
    return all
  }

  abort() {
    if (this.stop.signal.aborted || this.readyState === 4) return
    this.stop.abort()
    this.readyState = 4
    this.onabort?.()
  }

  send(body: BodyInit | null) {
    void this.run(body)
  }

  private async run(body: BodyInit | null) {
    const live = () => !this.stop.signal.aborted
    try {
      await (this.constructor as typeof FetchXhr).outgoing(body, () => live() && this.upload.onprogress?.())
      if (!live()) return
      this.upload.onload?.()
      const res = await fetch(this.url, { method: this.method, headers: this.headers, body, signal: this.stop.signal })
      if (!live()) return
      this.status = res.status
      this.statusText = res.statusText
      this.replyHeaders = res.headers
      this.readyState = 2
      this.onreadystatechange?.()
      const bytes = res.body ? await this.read(res.body) : null
      if (!live()) return
      this.response = bytes
      this.readyState = 4
      this.onload?.()
    } catch {
      if (live()) {
        this.readyState = 4
        this.onerror?.()
      }
    }
  }

  private async read(body: ReadableStream<Uint8Array>): Promise<ArrayBuffer> {
    const pieces: Uint8Array[] = []
    const reader = body.getReader()
    let loaded = 0
    for (;;) {
      const { done, value } = await reader.read()
      if (done) break
      pieces.push(value)
      loaded += value.length
      this.onprogress?.({ loaded })
    }
    const whole = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0))
    let at = 0
    for (const p of pieces) {
      whole.set(p, at)
      at += p.length
    }
    return whole.buffer
  }
}
