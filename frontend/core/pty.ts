// Programs in a pseudo terminal on the host. Output is pulled with one read
// outstanding at a time; the exit is handed on only after the output.
import { invoke, type Disposable, type PtyHandle, type PtySpawnOptions } from './bridge'

export interface PtyOptions {
  name?: string
  cols?: number | null
  rows?: number | null
  cwd?: string | null
  env?: Record<string, string>
  encoding?: string | null
  handleFlowControl?: null
  flowControlPause?: null
  flowControlResume?: null
}

export type PtySpawnRecord = Omit<PtySpawnOptions, 'cols' | 'rows' | 'cwd' | 'encoding'> & {
  cols: number | null
  rows: number | null
  cwd: string | null
  encoding: string | null
}

export function ptySpawnRecord(file: string, args?: string | string[], options: PtyOptions = {}): PtySpawnRecord {
  return {
    file,
    args: args === undefined ? [] : typeof args === 'string' ? [args] : [...args],
    termName: options.name ?? 'Terminal',
    cols: options.cols ?? null,
    rows: options.rows ?? null,
    cwd: options.cwd ?? null,
    env: options.env ?? {},
    encoding: options.encoding ?? null,
    handleFlowControl: null,
    flowControlPause: null,
    flowControlResume: null,
  }
}

// Listeners in subscription order; the same listener may subscribe twice.
class Listeners<T> {
  private list: Array<(value: T) => void> = []

  add(listener: (value: T) => void): Disposable {
    this.list.push(listener)
    return {
      dispose: () => {
        const at = this.list.indexOf(listener)
        if (at >= 0) this.list.splice(at, 1)
      },
    }
  }

  // Goes to the listeners subscribed at this moment.
  fire(value: T) {
    for (const l of [...this.list]) l(value)
  }
}

// Starts the process and returns its handle at once; `started` settles with
// the spawn. Nothing is delivered before the caller has the handle.
export function openPty(record: PtySpawnRecord): { handle: PtyHandle; started: Promise<number> } {
  const data = new Listeners<string>()
  const exit = new Listeners<{ exitCode: number }>()
  const pid = invoke<number>('plugin:pty|spawn', record as unknown as Record<string, unknown>)

  void pid.then(
    async (id) => {
      // Reading starts now, but delivery waits for a task boundary, by which
      // time an awaiting caller holds the handle and has subscribed.
      const handedOver = new Promise((resolve) => setTimeout(resolve, 0))
      const exitCode = invoke<number>('plugin:pty|exitstatus', { pid: id })
      const output = (async () => {
        for (;;) {
          let chunk: string
          try {
            chunk = await invoke<string>('plugin:pty|read', { pid: id })
          } catch (e) {
            if (!String(e).includes('EOF')) console.error('[pty] read failed:', e)
            return
          }
          await handedOver
          data.fire(chunk)
        }
      })()
      try {
        const code = await exitCode
        await output
        await handedOver
        exit.fire({ exitCode: code })
      } catch (e) {
        console.error('[pty] exitstatus failed:', e)
      }
    },
    () => {},
  )

  const after = (op: string, extra: Record<string, unknown>, log: boolean) => {
    pid
      .then((id) => invoke(op, { pid: id, ...extra }))
      .catch((e) => {
        if (log) console.error(`[pty] ${op} failed:`, e)
      })
  }

  const handle: PtyHandle = {
    pid,
    onData: (listener) => data.add(listener),
    onExit: (listener) => exit.add(listener),
    write: (text) => after('plugin:pty|write', { data: text }, true),
    resize: (cols, rows) => after('plugin:pty|resize', { cols, rows }, true),
    kill: () => after('plugin:pty|kill', {}, false),
  }
  return { handle, started: pid }
}

// Completes once the process has started; fails with the host's text when it cannot start.
export async function spawnPty(file: string, args?: string | string[], options: PtyOptions = {}): Promise<PtyHandle> {
  const { handle, started } = openPty(ptySpawnRecord(file, args, options))
  await started
  return handle
}
