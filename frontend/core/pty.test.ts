import { spawnPty } from './pty'
import { installFakeBridge, type FakeBridge } from './testing/fakeBridge'

let bridge: FakeBridge

beforeEach(() => {
  bridge = installFakeBridge()
})
afterEach(() => {
  bridge.uninstall()
  vi.restoreAllMocks()
})

// Reads answer the chunks in turn, then fail with `end`; the exit code can be held back.
function host(chunks: string[], end = 'EOF: output ended', exitCode = 0) {
  const events: string[] = []
  bridge.on('plugin:pty|spawn', 11)
  bridge.on('plugin:pty|read', () => {
    const next = chunks.shift()
    if (next === undefined) throw end
    return next
  })
  bridge.on('plugin:pty|exitstatus', exitCode)
  bridge.on('plugin:pty|write', null)
  bridge.on('plugin:pty|resize', null)
  bridge.on('plugin:pty|kill', () => {
    throw 'no such process'
  })
  return events
}

describe('spawnPty', () => {
  it('sends the option record with its defaults and resolves once the process has started', async () => {
    host([])
    await spawnPty('npm', 'install')
    await spawnPty('claude', ['-p', 'task'], { name: 'xterm', cols: 120, rows: 40, cwd: '/work', env: { A: 'b' } })
    expect(bridge.callsOf('plugin:pty|spawn').map((c) => c.args)).toEqual([
      {
        file: 'npm',
        args: ['install'],
        termName: 'Terminal',
        cols: null,
        rows: null,
        cwd: null,
        env: {},
        encoding: null,
        handleFlowControl: null,
        flowControlPause: null,
        flowControlResume: null,
      },
      {
        file: 'claude',
        args: ['-p', 'task'],
        termName: 'xterm',
        cols: 120,
        rows: 40,
        cwd: '/work',
        env: { A: 'b' },
        encoding: null,
        handleFlowControl: null,
        flowControlPause: null,
        flowControlResume: null,
      },
    ])
  })

  it('fails with the host text when the program cannot start', async () => {
    bridge.on('plugin:pty|spawn', () => {
      throw 'Failed to spawn nope: program not found'
    })
    await expect(spawnPty('nope')).rejects.toBe('Failed to spawn nope: program not found')
  })

  it('delivers every chunk in order to a listener subscribed right away, then the exit once', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    host(['first ', 'second'], 'EOF', 0)
    const pty = await spawnPty('echo')
    const seen: string[] = []
    pty.onData((d) => seen.push(`data:${d}`))
    pty.onExit((e) => seen.push(`exit:${e.exitCode}`))
    await vi.waitFor(() => expect(seen).toEqual(['data:first ', 'data:second', 'exit:0']))
    expect(error).not.toHaveBeenCalled()
  })

  it('holds the exit back until the output has been delivered', async () => {
    // The exit code is answered before any output.
    host([])
    let release: (chunk: string) => void = () => {}
    let reads = 0
    bridge.on('plugin:pty|read', () => {
      reads += 1
      if (reads === 1) return new Promise<string>((r) => (release = r))
      throw 'EOF'
    })
    let exitAnswered = false
    bridge.on('plugin:pty|exitstatus', () => {
      exitAnswered = true
      return 5
    })
    const pty = await spawnPty('sh')
    const seen: string[] = []
    pty.onData((d) => seen.push(d))
    pty.onExit((e) => seen.push(`exit:${e.exitCode}`))
    await vi.waitFor(() => expect(exitAnswered).toBe(true))
    // Let every settled reply run its course.
    await new Promise((r) => setTimeout(r, 0))
    expect(seen).toEqual([])
    release('last words')
    await vi.waitFor(() => expect(seen).toEqual(['last words', 'exit:5']))
  })

  it('logs failures of read, write and resize but not of kill or at EOF', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    host([], 'pipe broken')
    bridge.on('plugin:pty|write', () => {
      throw 'write refused'
    })
    const pty = await spawnPty('sh')
    pty.write('x')
    pty.kill()
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('[pty] read failed:', 'pipe broken'))
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('[pty] plugin:pty|write failed:', 'write refused'))
    await vi.waitFor(() => expect(bridge.callsOf('plugin:pty|kill')).toEqual([{ name: 'plugin:pty|kill', args: { pid: 11 } }]))
    expect(error).toHaveBeenCalledTimes(2)
  })

  it('sends write, resize and kill for its pid', async () => {
    host([])
    bridge.on('plugin:pty|kill', null)
    const pty = await spawnPty('cat')
    pty.write('hi\n')
    pty.resize(100, 30)
    pty.kill()
    await vi.waitFor(() => expect(bridge.callsOf('plugin:pty|kill')).toHaveLength(1))
    expect(bridge.callsOf('plugin:pty|write')[0].args).toEqual({ pid: 11, data: 'hi\n' })
    expect(bridge.callsOf('plugin:pty|resize')[0].args).toEqual({ pid: 11, cols: 100, rows: 30 })
    expect(await pty.pid).toBe(11)
  })

  it('dispose removes the first subscription of that listener; late listeners miss earlier chunks', async () => {
    host(['a'])
    let release: (chunk: string) => void = () => {}
    let reads = 0
    bridge.on('plugin:pty|read', () => {
      reads += 1
      if (reads === 1) return 'a'
      if (reads === 2) return new Promise<string>((r) => (release = r))
      throw 'EOF'
    })
    const pty = await spawnPty('sh')
    const seen: string[] = []
    const twice = (d: string) => seen.push(`twice:${d}`)
    const first = pty.onData(twice)
    pty.onData(twice)
    first.dispose()
    await vi.waitFor(() => expect(seen).toEqual(['twice:a']))
    pty.onData((d) => seen.push(`late:${d}`))
    release('b')
    await vi.waitFor(() => expect(seen).toEqual(['twice:a', 'twice:b', 'late:b']))
  })
})
