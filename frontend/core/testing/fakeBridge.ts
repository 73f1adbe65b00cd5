// A recording stand-in for the desktop host's bridge, installed on window.__VANTOREL__.
import type { HostWindowBridge, InvokeOptions } from '../bridge'

export interface RecordedCall {
  name: string
  args: unknown
  options?: InvokeOptions
}

export type FakeHandler = (args: any, options?: InvokeOptions) => unknown

export interface FakeBridge {
  calls: RecordedCall[]
  // Answers a name with a value, or with a function of the arguments; a thrown value rejects.
  on(name: string, handler: FakeHandler | unknown): FakeBridge
  callsOf(name: string): RecordedCall[]
  // Sends a packet to a channel callback registered by the page.
  emit(callbackId: number, packet: unknown): void
  uninstall(): void
}

export function installFakeBridge(): FakeBridge {
  const handlers = new Map<string, FakeHandler>()
  const callbacks = new Map<number, (message: unknown) => void>()
  let nextCallback = 1
  const calls: RecordedCall[] = []

  const bridge: HostWindowBridge = {
    async invoke(name, args, asked) {
      // As the host does, a reply asked for as bytes comes as its JSON's UTF-8 bytes.
      const { replyBytes, ...options } = asked ?? {}
      const given = Object.keys(options).length > 0 ? options : undefined
      calls.push(given ? { name, args, options: given } : { name, args })
      const handler = handlers.get(name)
      if (!handler) throw new Error(`Command ${name} not found`)
      const reply = await handler(args, given)
      return replyBytes && reply !== null && reply !== undefined ? new TextEncoder().encode(JSON.stringify(reply)).buffer : reply
    },
    transformCallback(callback) {
      const id = nextCallback++
      callbacks.set(id, callback)
      return id
    },
    unregisterCallback(id) {
      callbacks.delete(id)
    },
  }
  window.__VANTOREL__ = bridge

  const fake: FakeBridge = {
    calls,
    on(name, handler) {
      handlers.set(name, typeof handler === 'function' ? (handler as FakeHandler) : () => handler)
      return fake
    },
    callsOf: (name) => calls.filter((c) => c.name === name),
    emit(id, packet) {
      callbacks.get(id)?.(packet)
    },
    uninstall() {
      delete window.__VANTOREL__
    },
  }
  return fake
}
