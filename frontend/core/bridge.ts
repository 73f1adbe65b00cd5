// The page's only way to the machine: named requests over the desktop host's bridge.
// The host injects window.__VANTOREL__ before any script of the page runs.

import { openPty, ptySpawnRecord } from './pty'
import { checkUpdateOffer } from './records'

export type InvokeArgs = Record<string, unknown>

export interface InvokeOptions {
  // Extra request headers (the file-writing service reads its path from one).
  headers?: Record<string, string>
  // The reply's JSON as UTF-8 bytes (null for none), for a reader that parses it off the page's thread.
  replyBytes?: boolean
}

// What the host's user script puts on the page.
export interface HostWindowBridge {
  invoke(name: string, args?: unknown, options?: InvokeOptions): Promise<unknown>
  // Registers a page callback the host can call back (channel messages); returns its id.
  transformCallback?(callback: (message: unknown) => void, once?: boolean): number
  unregisterCallback?(id: number): void
}

declare global {
  interface Window {
    __VANTOREL__?: HostWindowBridge
  }
}

function host(): HostWindowBridge {
  const bridge = typeof window !== 'undefined' ? window.__VANTOREL__ : undefined
  if (!bridge) throw 'The desktop host bridge is not available'
  return bridge
}

// A failing request rejects with its error text as a plain string, whatever form the host used.
function errorText(error: unknown): string {
  if (typeof error === 'string') return error
  if (error instanceof Error) return error.message
  if (error && typeof error === 'object' && 'message' in error) return String((error as { message: unknown }).message)
  return String(error)
}

export async function invoke<T = unknown>(command: string, args: InvokeArgs = {}, options?: InvokeOptions): Promise<T> {
  let bridge: HostWindowBridge
  try {
    bridge = host()
  } catch (e) {
    throw errorText(e)
  }
  try {
    return (options ? await bridge.invoke(command, args, options) : await bridge.invoke(command, args)) as T
  } catch (e) {
    throw errorText(e)
  }
}

// Ordered messages from the host. Serialised into an argument object as "__CHANNEL__:<id>".
// The host sends {index, message} for each message and {index, end: true} last.
export class Channel<T = unknown> {
  readonly id: number
  onmessage: (message: T) => void = () => {}
  private nextIndex = 0
  private pending = new Map<number, { message?: T; end?: boolean }>()

  constructor(onmessage?: (message: T) => void) {
    if (onmessage) this.onmessage = onmessage
    const bridge = host()
    if (!bridge.transformCallback) throw 'The desktop host bridge has no channel support'
    this.id = bridge.transformCallback((raw) => this.receive(raw))
  }

  private receive(raw: unknown) {
    const packet = (raw ?? {}) as { index?: number; message?: T; end?: boolean }
    const index = typeof packet.index === 'number' ? packet.index : this.nextIndex
    this.pending.set(index, { message: packet.message, end: packet.end })
    // Hand messages on in index order, holding back any that arrive early.
    for (let item = this.pending.get(this.nextIndex); item; item = this.pending.get(this.nextIndex)) {
      this.pending.delete(this.nextIndex)
      this.nextIndex += 1
      if (item.end) {
        this.close()
        return
      }
      this.onmessage(item.message as T)
    }
  }

  close() {
    window.__VANTOREL__?.unregisterCallback?.(this.id)
    this.pending.clear()
  }

  toJSON(): string {
    return `__CHANNEL__:${this.id}`
  }
}

export interface DialogFilter {
  name: string
  extensions: string[]
}

export interface Disposable {
  dispose(): void
}

export interface PtyHandle {
  readonly pid: Promise<number>
  onData(listener: (data: string) => void): Disposable
  onExit(listener: (event: { exitCode: number }) => void): Disposable
  write(data: string): void
  resize(cols: number, rows: number): void
  kill(): void
}

export interface PtySpawnOptions {
  file: string
  args: string[]
  termName: string
  cols: number
  rows: number
  cwd: null
  env: Record<string, string>
  encoding: null
  handleFlowControl: null
  flowControlPause: null
  flowControlResume: null
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished'; data?: Record<string, never> }

export interface UpdateMetadata {
  rid: number
  currentVersion: string
  version: string
  date?: string | null
  body?: string | null
  rawJson: Record<string, unknown>
}

export interface Update extends UpdateMetadata {
  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void>
}

// Returns the handle at once; requests made before the spawn reply wait for it.
function spawnPty(file: string, args?: string | string[], cols = 80, rows = 24): PtyHandle {
  return openPty(ptySpawnRecord(file, args, { cols, rows })).handle
}

async function checkForUpdate(): Promise<Update | null> {
  const reply: UpdateMetadata | null = checkUpdateOffer(await invoke<unknown>('plugin:updater|check', {}))
  if (!reply) return null
  return {
    ...reply,
    async downloadAndInstall(onEvent) {
      const channel = new Channel<DownloadEvent>((event) => onEvent?.(event))
      await invoke('plugin:updater|download_and_install', { onEvent: channel, rid: reply.rid })
    },
  }
}

export const hostBridge = {
  invoke,
  open: async (url: string): Promise<void> => {
    await invoke('plugin:shell|open', { path: url })
  },
  // Takes the title, or the dialog's options object as some views pass it.
  pickFolder: async (title?: string | { title?: string }): Promise<string | null> => {
    const options = { directory: true, multiple: false, title: typeof title === 'object' ? title.title : title }
    return (await invoke<string | null>('plugin:dialog|open', { options })) ?? null
  },
  // Takes (defaultPath, filters), or one options object {defaultPath, filters}.
  pickSavePath: async (
    defaultPath?: string | { defaultPath?: string; filters?: DialogFilter[] },
    filters: DialogFilter[] = [],
  ): Promise<string | null> => {
    const options =
      typeof defaultPath === 'object'
        ? { defaultPath: defaultPath.defaultPath, filters: defaultPath.filters ?? [] }
        : { defaultPath, filters }
    return (await invoke<string | null>('plugin:dialog|save', { options })) ?? null
  },
  // The body travels as the text's UTF-8 bytes; the path goes in a header.
  writeTextFile: async (path: string, text: string): Promise<void> => {
    await invoke('plugin:fs|write_text_file', new TextEncoder().encode(text) as unknown as InvokeArgs, {
      headers: { path: encodeURIComponent(path), options: JSON.stringify({}) },
    })
  },
  // The host replaces the page's confirm with its own message box answering a Promise.
  confirm: async (message: string): Promise<boolean> =>
    Boolean(await (window.confirm(message) as unknown as Promise<boolean> | boolean)),
  spawnPty,
  checkForUpdate,
  relaunchApp: async (): Promise<void> => {
    await invoke('plugin:process|restart', {})
  },
}

export type HostBridge = typeof hostBridge
export { invoke as hostInvoke }
