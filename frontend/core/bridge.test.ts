import './i18n'
import { hostBridge, invoke } from './bridge'
import { installFakeBridge, type FakeBridge } from './testing/fakeBridge'

let bridge: FakeBridge

beforeEach(() => {
  bridge = installFakeBridge()
})
afterEach(() => {
  bridge.uninstall()
  vi.restoreAllMocks()
})

describe('requests', () => {
  it.each([
    ['open', () => hostBridge.open('https://x.test/a'), 'plugin:shell|open', { path: 'https://x.test/a' }],
    ['pickFolder', () => hostBridge.pickFolder('Pick'), 'plugin:dialog|open', { options: { directory: true, multiple: false, title: 'Pick' } }],
    [
      'pickSavePath',
      () => hostBridge.pickSavePath('fav.json', [{ name: 'JSON', extensions: ['json'] }]),
      'plugin:dialog|save',
      { options: { defaultPath: 'fav.json', filters: [{ name: 'JSON', extensions: ['json'] }] } },
    ],
    [
      'pickFolder with an options object',
      () => hostBridge.pickFolder({ title: 'Pick' }),
      'plugin:dialog|open',
      { options: { directory: true, multiple: false, title: 'Pick' } },
    ],
    [
      'pickSavePath with an options object',
      () => hostBridge.pickSavePath({ defaultPath: 'c.json' }),
      'plugin:dialog|save',
      { options: { defaultPath: 'c.json', filters: [] } },
    ],
    ['relaunchApp', () => hostBridge.relaunchApp(), 'plugin:process|restart', {}],
  ])('%s sends its wire name and arguments', async (_name, run, wire, args) => {
    bridge.on(wire, null)
    await run()
    expect(bridge.calls).toEqual([{ name: wire, args }])
  })

  it.each(['plugin:dialog|open', 'plugin:dialog|save'])('%s resolves null when the user cancels', async (wire) => {
    bridge.on(wire, null)
    const result = wire.endsWith('open') ? await hostBridge.pickFolder('x') : await hostBridge.pickSavePath('a')
    expect(result).toBeNull()
  })

  it('writes a text file as UTF-8 bytes with the path in a header', async () => {
    bridge.on('plugin:fs|write_text_file', null)
    await hostBridge.writeTextFile('/tmp/a b/收藏.json', 'héllo')
    const [call] = bridge.calls
    expect(Array.from(call.args as Uint8Array)).toEqual(Array.from(new TextEncoder().encode('héllo')))
    expect(call.options?.headers).toEqual({ path: encodeURIComponent('/tmp/a b/收藏.json'), options: '{}' })
  })

  it.each([
    ['an Error', new Error('Failed to read: denied'), 'Failed to read: denied'],
    ['a string', 'Command x not found', 'Command x not found'],
  ])('rejects with plain text when the host rejects with %s', async (_kind, thrown, text) => {
    bridge.on('x', () => {
      throw thrown
    })
    await expect(invoke('x')).rejects.toBe(text)
  })

  it('rejects with text when no host bridge is present', async () => {
    bridge.uninstall()
    await expect(invoke('detect_tools')).rejects.toBe('The desktop host bridge is not available')
  })

  it('confirm awaits the host message box', async () => {
    vi.spyOn(window, 'confirm').mockImplementation(((m: string) => Promise.resolve(m === 'Remove?')) as never)
    await expect(hostBridge.confirm('Remove?')).resolves.toBe(true)
    await expect(hostBridge.confirm('Other?')).resolves.toBe(false)
  })
})

// A scripted pseudo-terminal: reads answer the given chunks, then fail with the given text.
function scriptPty(chunks: string[], end: string, exitCode = 0) {
  let spawned: (pid: number) => void = () => {}
  bridge.on('plugin:pty|spawn', () => new Promise<number>((resolve) => (spawned = resolve)))
  bridge.on('plugin:pty|read', () => {
    const next = chunks.shift()
    if (next === undefined) throw end
    return next
  })
  let exited: (code: number) => void = () => {}
  bridge.on('plugin:pty|exitstatus', () => new Promise<number>((resolve) => (exited = resolve)))
  bridge.on('plugin:pty|write', null)
  bridge.on('plugin:pty|resize', () => {
    throw 'resize refused'
  })
  bridge.on('plugin:pty|kill', null)
  return { spawn: (pid: number) => spawned(pid), exit: () => exited(exitCode) }
}

describe('pseudo-terminal', () => {
  it('sends the spawn options, waits for the pid, pulls output in order and stops silently at EOF', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const script = scriptPty(['hello ', 'world'], 'EOF reached', 3)
    const pty = hostBridge.spawnPty('claude', '--version', 100, 30)
    const data: string[] = []
    pty.onData((d) => data.push(d))
    const exits: number[] = []
    pty.onExit((e) => exits.push(e.exitCode))
    pty.write('y\n')
    expect(bridge.callsOf('plugin:pty|write')).toHaveLength(0)

    script.spawn(42)
    await vi.waitFor(() => expect(data.join('')).toBe('hello world'))
    await vi.waitFor(() => expect(bridge.callsOf('plugin:pty|write')).toHaveLength(1))
    script.exit()
    await vi.waitFor(() => expect(exits).toEqual([3]))

    expect(bridge.calls[0].args).toEqual({
      file: 'claude',
      args: ['--version'],
      termName: 'Terminal',
      cols: 100,
      rows: 30,
      cwd: null,
      env: {},
      encoding: null,
      handleFlowControl: null,
      flowControlPause: null,
      flowControlResume: null,
    })
    expect(bridge.callsOf('plugin:pty|write')[0].args).toEqual({ pid: 42, data: 'y\n' })
    expect(bridge.callsOf('plugin:pty|read').every((c) => (c.args as { pid: number }).pid === 42)).toBe(true)
    expect(error).not.toHaveBeenCalled()
  })

  it('logs a read failure that is not EOF, and a failed resize', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const script = scriptPty([], 'pipe broken')
    const pty = hostBridge.spawnPty('sh')
    pty.resize(10, 10)
    script.spawn(7)
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('[pty] read failed:', 'pipe broken'))
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('[pty] plugin:pty|resize failed:', 'resize refused'))
    expect(bridge.calls[0].args).toMatchObject({ args: [] })
  })

  it('stops handing data to a disposed listener', async () => {
    const script = scriptPty(['a'], 'EOF')
    const pty = hostBridge.spawnPty('sh', [])
    const seen: string[] = []
    pty.onData((d) => seen.push(d)).dispose()
    script.spawn(1)
    await vi.waitFor(() => expect(bridge.callsOf('plugin:pty|read').length).toBeGreaterThan(1))
    expect(seen).toEqual([])
  })
})

describe('updater', () => {
  it('answers null when there is no newer release', async () => {
    bridge.on('plugin:updater|check', null)
    expect(await hostBridge.checkForUpdate()).toBeNull()
  })

  it.each([
    ['a version that is an object', { rid: 9, currentVersion: '0.2.7', version: { major: 0 }, rawJson: {} }],
    ['no handle for the download', { currentVersion: '0.2.7', version: '0.3.0', rawJson: {} }],
    ['an offer that is text', '0.3.0'],
  ])('refuses an offer with %s, with a reason', async (_case, offer) => {
    bridge.on('plugin:updater|check', offer)
    await expect(hostBridge.checkForUpdate()).rejects.toThrow("The server's reply could not be read")
  })

  it('delivers download progress in index order, holding back early messages', async () => {
    bridge.on('plugin:updater|check', { rid: 9, currentVersion: '0.2.7', version: '0.3.0', date: null, body: 'notes', rawJson: {} })
    let finish: () => void = () => {}
    bridge.on('plugin:updater|download_and_install', () => new Promise<void>((r) => (finish = r)))
    const update = await hostBridge.checkForUpdate()
    expect(update?.version).toBe('0.3.0')
    const events: unknown[] = []
    const done = update!.downloadAndInstall((e) => events.push(e))

    await vi.waitFor(() => expect(bridge.callsOf('plugin:updater|download_and_install')).toHaveLength(1))
    // The channel is serialised as its marker text.
    const sent = JSON.parse(JSON.stringify(bridge.callsOf('plugin:updater|download_and_install')[0].args))
    expect(sent.rid).toBe(9)
    const id = Number(/^__CHANNEL__:(\d+)$/.exec(sent.onEvent)![1])

    bridge.emit(id, { index: 1, message: { event: 'Progress', data: { chunkLength: 10 } } })
    expect(events).toEqual([])
    bridge.emit(id, { index: 0, message: { event: 'Started', data: { contentLength: 10 } } })
    bridge.emit(id, { index: 2, message: { event: 'Finished' } })
    bridge.emit(id, { index: 3, end: true })
    bridge.emit(id, { index: 4, message: { event: 'Progress', data: { chunkLength: 1 } } })
    finish()
    await done
    expect(events).toEqual([
      { event: 'Started', data: { contentLength: 10 } },
      { event: 'Progress', data: { chunkLength: 10 } },
      { event: 'Finished' },
    ])
  })
})
