import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import crypto from 'node:crypto'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { makeHome, processes, startApp, waitFor } from '../harness.mjs'

const exe = process.env.VANTOREL_EXE ?? path.resolve(import.meta.dirname, '../../build/vantorel-desktop')

let app
before(async () => {
  app = await startApp()
  await app.open('/settings')
})
after(async () => {
  await app?.close()
})

const visibleWindows = (also = []) => {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', ...also, '--name', '^Vantorel Desktop$'], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean)
  } catch {
    return [] // xdotool exits 1 when nothing matches
  }
}
// The only visible window, from one look: a second look may find another list.
const onlyWindow = (also) => {
  const found = visibleWindows(also)
  return found.length === 1 && found[0]
}

test('the window cannot be made smaller than 900 x 600', async () => {
  try {
    await app.driver.manage().window().setRect({ width: 500, height: 400 })
  } catch {
    /* the session may report the size it could not set */
  }
  const [width, height] = await app.driver.executeScript('return [window.innerWidth, window.innerHeight]')
  assert.ok(width >= 900 && height >= 600, `${width} x ${height}`)
  await app.driver.manage().window().setRect({ width: 1000, height: 700 })
  assert.deepEqual(await app.driver.executeScript('return [window.innerWidth, window.innerHeight]'), [1000, 700])
})

// A panel's tray on the session bus (the stand-in built beside the executable), until stopped.
async function startTray(args = []) {
  const tray = spawn(path.join(path.dirname(exe), 'status-notifier-watcher'), args, { stdio: ['ignore', 'pipe', 'inherit'] })
  let out = ''
  tray.stdout.on('data', (d) => (out += d))
  await waitFor(() => out.includes('ready'), { what: 'the tray stand-in' })
  return () => new Promise((r) => (tray.exitCode !== null ? r() : (tray.once('exit', r), tray.kill())))
}

// Another start of the executable; `exited` holds its exit code once it ends, `stderr` what it said.
function launch(env) {
  const child = spawn(exe, [], { env, stdio: ['ignore', 'ignore', 'pipe'] })
  const run = { child, exited: undefined, stderr: '' }
  child.stderr.on('data', (d) => (run.stderr += d))
  child.once('exit', (code, signal) => (run.exited = code ?? signal))
  return run
}
const stop = (run) => run && run.exited === undefined && run.child.kill('SIGKILL')

const envFor = (base, home) => ({
  ...base,
  HOME: home,
  XDG_CONFIG_HOME: path.join(home, '.config'),
  XDG_DATA_HOME: path.join(home, '.local', 'share'),
  XDG_CACHE_HOME: path.join(home, '.cache'),
})

const appProcess = (running) =>
  processes().find((p) => p.ppid === running.driverPid && p.comm.startsWith('vantorel-deskto') && p.state !== 'Z')
const appRunning = (running) => Boolean(appProcess(running))

// The windows on view with the process each belongs to, for a failure's message.
const windowOwners = () =>
  visibleWindows().map((id) => {
    try {
      const pid = execFileSync('xdotool', ['getwindowpid', id], { encoding: 'utf8' }).trim()
      return `${id} (${processes().find((p) => String(p.pid) === pid)?.comm ?? 'gone'} ${pid})`
    } catch {
      return `${id} (no pid)`
    }
  })

async function closeMainWindow() {
  const main = await waitFor(() => onlyWindow(), { what: 'the window' }).catch((e) => {
    throw new Error(`${e.message}; on view: ${JSON.stringify(windowOwners())}; ours: ${appProcess(app)?.pid}`)
  })
  execFileSync(path.join(import.meta.dirname, '..', 'close_window.py'), [main])
}

test('with a tray showing the icon, closing hides the window and keeps the page; starting again shows it', async () => {
  const stopTray = await startTray()
  let again, elsewhere
  const otherHome = makeHome()
  try {
    await app.driver.executeScript('window.__kept = "still here"')
    await closeMainWindow()
    await waitFor(() => visibleWindows().length === 0, { what: 'the window to hide' })
    assert.equal(await app.driver.executeScript('return window.__kept'), 'still here')
    assert.equal(await app.driver.getCurrentUrl(), 'vantorel://localhost/settings')
    assert.deepEqual(await app.invoke('x', {}), { err: 'Command x not found', type: 'string' })

    // A second start on the same data shows the running window and ends with 0.
    again = launch(app.env)
    await waitFor(() => again.exited !== undefined, { timeout: 20000, what: 'the second start to end' })
    assert.equal(again.exited, 0)
    await waitFor(() => visibleWindows().length === 1, { what: 'the window on view again' })
    assert.equal(await app.driver.executeScript('return window.__kept'), 'still here')

    // Another user's data on the same bus is an instance of its own.
    elsewhere = launch(envFor(app.env, otherHome))
    await waitFor(() => visibleWindows().length === 2, { timeout: 20000, what: "the other data's window" })
    assert.equal(elsewhere.exited, undefined)
  } finally {
    stop(again)
    stop(elsewhere)
    await stopTray()
    fs.rmSync(otherHome, { recursive: true, force: true })
  }
  await waitFor(() => visibleWindows().length === 1, { what: "the other data's window to go" })
})

test('with a tray watcher that no panel draws for, closing the window quits', async () => {
  const stopTray = await startTray(['--no-host'])
  const other = await startApp()
  try {
    await other.open('/')
    const { pid } = appProcess(other)
    const second = await waitFor(() => onlyWindow(['--all', '--pid', String(pid)]), {
      what: 'its window',
    })
    execFileSync(path.join(import.meta.dirname, '..', 'close_window.py'), [second])
    await waitFor(() => !appRunning(other), { what: 'the application to end' })
    assert.match(other.log(), /the window was closed and no tray shows the icon: quitting/)
    assert.ok(appRunning(app), 'the other instance still runs')
  } finally {
    await other.close()
    await stopTray()
  }
})

// A later start on the same data ends at once with 0 and says why, wherever the running copy
// cannot show its window; it never waits long for the bus nor runs a second copy beside it.
async function expectHandedOver(first) {
  const second = launch(first.env)
  try {
    // Well under the bus's own 25 s default for a call nobody answers.
    await waitFor(() => second.exited !== undefined, { timeout: 20000, what: 'the second start to end' })
    assert.equal(second.exited, 0)
    assert.match(second.stderr, /Vantorel Desktop already runs on this data folder \(.*com\.vantorel\.desktop\)/)
    assert.ok(appRunning(first), 'the first copy still runs')
  } finally {
    stop(second)
  }
}

test('without a session bus, a second start on the same data says the app runs and ends with 0', async () => {
  const first = await startApp({ env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/vantorel-no-bus' } })
  try {
    await first.open('/')
    await expectHandedOver(first)
  } finally {
    await first.close()
  }
})

test('with no session bus at all (xvfb-run over ssh), the app says so once in plain words and a second start ends with 0', async () => {
  // No address and no per-user socket: GLib's only other way is starting a bus with dbus-launch.
  const first = await startApp({ env: { DBUS_SESSION_BUS_ADDRESS: undefined } })
  try {
    await first.open('/')
    await waitFor(() => /\[instance\] no session bus/.test(first.log()), { what: 'the line about the bus' })
    const second = launch(first.env)
    try {
      await waitFor(() => second.exited !== undefined, { timeout: 20000, what: 'the second start to end' })
      assert.equal(second.exited, 0)
      // One line, the whole of what it says.
      assert.match(
        second.stderr,
        /^Vantorel Desktop already runs on this data folder \([^\n]*com\.vantorel\.desktop\); without a session bus this start cannot bring its window to the front, so it ends here\n$/,
      )
    } finally {
      stop(second)
    }
    for (const text of [first.log(), second.stderr]) {
      assert.doesNotMatch(text, /dbus-launch|WARNING|Failed to execute/)
    }
  } finally {
    await first.close()
  }
})

test('a stopped copy keeps its data folder, and a second start does not wait on it', async () => {
  const first = await startApp()
  const { pid } = appProcess(first)
  try {
    await first.open('/')
    process.kill(pid, 'SIGSTOP')
    await expectHandedOver(first)
  } finally {
    process.kill(pid, 'SIGCONT')
    await first.close()
  }
})

test('with its name on the bus held by another program, the app runs alone on its data', async () => {
  const home = makeHome()
  const data = path.join(fs.realpathSync(home), '.local', 'share', 'com.vantorel.desktop')
  const id = `com.vantorel.desktop.data_${crypto.createHash('sha256').update(data).digest('hex').slice(0, 16)}`
  const stopHolder = await startTray(['--own', id])
  let first
  try {
    first = await startApp({ home })
    await first.open('/')
    assert.match(first.log(), /another process holds com\.vantorel\.desktop\.data_\w+ on the session bus/)
    await expectHandedOver(first)
  } finally {
    await first?.close()
    await stopHolder()
    fs.rmSync(home, { recursive: true, force: true })
  }
})

test('with no tray at all, closing the window quits', async () => {
  assert.ok(appRunning(app))
  await closeMainWindow()
  await waitFor(() => !appRunning(app), { what: 'the application to end' })
  assert.match(app.log(), /the window was closed and no tray shows the icon: quitting/)
})
