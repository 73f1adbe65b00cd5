// A reply whose event stream the test writes step by step.
export interface ScriptedStream {
  response: Response
  /** Events as the server writes them, of any shape. */
  send(...events: Record<string, unknown>[]): void
  end(): void
  breakConnection(): void
}

export function scriptedStream(): ScriptedStream {
  let controller!: ReadableStreamDefaultController<Uint8Array>
  const body = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) })
  const enc = new TextEncoder()
  return {
    response: new Response(body, { status: 200 }),
    send: (...events) => {
      for (const e of events) controller.enqueue(enc.encode(`data: ${JSON.stringify(e)}\n\n`))
    },
    end: () => controller.close(),
    breakConnection: () => controller.error(new TypeError('network connection was lost')),
  }
}
