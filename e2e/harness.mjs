// Starts the real executable through WebKitWebDriver in a throw-away home folder.
import { spawn } from 'node:child_process'
import fs from 'node:fs'
import net from 'node:net'
import os from 'node:os'
import path from 'node:path'
import { Builder, By, Key } from 'selenium-webdriver'

export const APP_URL = 'vantorel://localhost'
// axe rules of a page's structure, moderate in axe's terms: landmarks told apart by their names,
// headings without skipped levels, one heading of the first level.
export const STRUCTURE_RULES = ['landmark-unique', 'heading-order', 'page-has-heading-one']
export const FAKE_SERVER = `http://127.0.0.1:${process.env.VANTOREL_FAKE_PORT ?? 47831}`
const exe = process.env.VANTOREL_EXE ?? path.resolve(import.meta.dirname, '../build/vantorel-desktop')

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer()
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address()
      srv.close(() => resolve(port))
    })
    srv.on('error', reject)
  })
}

/** Every process as /proc tells it: pid, command name, state letter and parent. */
export function processes() {
  const all = []
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8')
      // pid (comm) state ppid ...: the name may hold blanks and parentheses.
      const close = stat.lastIndexOf(')')
      const [state, ppid] = stat.slice(close + 2).split(' ')
      all.push({ pid: Number(name), comm: stat.slice(stat.indexOf('(') + 1, close), state, ppid: Number(ppid) })
    } catch {
      // gone meanwhile
    }
  }
  return all
}

export async function waitFor(condition, { timeout = 10000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout
  for (;;) {
    let value
    try {
      value = await condition()
    } catch (e) {
      // The page changed under the poll (an element went while it was being found): not yet.
      if (e?.name !== 'StaleElementReferenceError') throw e
    }
    if (value) return value
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await new Promise((r) => setTimeout(r, interval))
  }
}

async function driverReady(port) {
  try {
    const res = await fetch(`http://127.0.0.1:${port}/status`)
    return res.ok
  } catch {
    return false
  }
}

// A stand-in for xdg-open that records what the app asked to open.
function stubOpener(dir) {
  const bin = path.join(dir, 'bin')
  fs.mkdirSync(bin)
  const log = path.join(dir, 'opened.log')
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 })
  return { bin, log }
}

let axeText = null
function axeSource() {
  axeText ??= fs.readFileSync(path.resolve(import.meta.dirname, '../frontend/node_modules/axe-core/axe.min.js'), 'utf8')
  return axeText
}

// node --test runs each file in a process of its own: the first app of a file starts on fresh sample data.
let serverReset = false
async function resetServerOnce() {
  if (serverReset) return
  const res = await fetch(`${FAKE_SERVER}/__test/reset`, { method: 'POST' })
  if (!res.ok) throw new Error(`the fake server did not reset: ${res.status}`)
  serverReset = true
}

export function makeHome() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-e2e-home-'))
}

// `home` keeps the app's data between runs; it is then the caller's to remove.
// `binary` runs another copy of the executable (one an update may replace).
export async function startApp({ env = {}, home: given, binary = exe } = {}) {
  await resetServerOnce()
  const home = given ?? makeHome()
  const runtime = path.join(home, 'run')
  fs.rmSync(runtime, { recursive: true, force: true })
  fs.mkdirSync(runtime, { mode: 0o700 })
  const opener = stubOpener(fs.mkdtempSync(path.join(home, 'opener-')))
  const port = await freePort()
  const logPath = path.join(home, 'app.log')
  const log = fs.openSync(logPath, 'a')
  const appEnv = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_RUNTIME_DIR: runtime,
    PATH: `${opener.bin}:${process.env.PATH}`,
    VANTOREL_AUTOMATION: '1',
    VANTOREL_API_URL: FAKE_SERVER,
    NO_AT_BRIDGE: '1',
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    ...env,
  }
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    stdio: ['ignore', log, log],
    env: appEnv,
  })
  let driver
  try {
    await waitFor(() => driverReady(port), { what: 'WebKitWebDriver' })
    const session = new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: 'Vantorel Desktop',
        'webkitgtk:browserOptions': { binary, args: [] },
      })
      .build()
    // A program that never connects leaves the session request waiting forever.
    Promise.resolve(session).catch(() => {}) // settled by the race below, or dropped after a time-out
    let timer
    driver = await Promise.race([
      session,
      new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error('the application did not start a WebDriver session')), 30000)
      }),
    ]).finally(() => clearTimeout(timer))
    await driver.manage().setTimeouts({ script: 15000, pageLoad: 15000 })
  } catch (e) {
    // No session: the driver would outlive the test run.
    driverProcess.kill()
    fs.closeSync(log)
    throw e
  }

  const laterDrivers = []
  const app = {
    driver,
    home,
    driverPid: driverProcess.pid, // the application is its child
    env: appEnv, // what the application runs with: another start with it uses the same data
    opened: () => (fs.existsSync(opener.log) ? fs.readFileSync(opener.log, 'utf8').split('\n').filter(Boolean) : []),
    log: () => fs.readFileSync(logPath, 'utf8'),
    async open(route = '/') {
      await driver.get(APP_URL + route)
      await waitFor(() => driver.executeScript('return document.readyState === "complete"'), { what: 'page load' })
    },
    // Stores a local-storage value and loads the page anew, as a later start would find it. The value
    // is written from a picture of the app's origin, where no page of the app runs: a running page,
    // even one whose writes were blocked, could still put its own state back before it unloaded.
    async storeAndReload(key, value) {
      const route = await driver.executeScript('return location.pathname + location.search + location.hash')
      await driver.get(`${APP_URL}/logo.svg`)
      await driver.executeScript('localStorage.setItem(arguments[0], arguments[1])', key, value)
      await app.open(route)
    },
    // One bridge call from the page: {ok: value} or {err: rejection}.
    invoke(name, args) {
      return driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         window.__VANTOREL__.invoke(arguments[0], arguments[1]).then(
           (v) => done({ ok: v === undefined ? null : v }),
           (e) => done({ err: e, type: typeof e }));`,
        name,
        args,
      )
    },
    // The file write as the front end sends it: the text's bytes, the path in a header.
    writeTextFile(file, text) {
      return driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         window.__VANTOREL__.invoke('plugin:fs|write_text_file', new TextEncoder().encode(arguments[1]),
           { headers: { path: encodeURIComponent(arguments[0]), options: '{}' } })
           .then((v) => done({ ok: v }), (e) => done({ err: e }))`,
        file,
        text,
      )
    },
    // Records every toast from here on: one shown right after another keeps only the time the first had left.
    recordToasts() {
      return driver.executeScript(`
        window.__toasts = []
        const seen = () => document.querySelectorAll('[role=alert]').forEach((e) => window.__toasts.push(e.textContent))
        new MutationObserver(seen).observe(document.body, { childList: true, subtree: true, characterData: true })`)
    },
    // Waits for a toast holding `text` among those recorded since recordToasts().
    waitToast(text) {
      return waitFor(async () => (await driver.executeScript('return window.__toasts')).some((t) => t.includes(text)), {
        timeout: 20000,
        what: `the toast "${text}"`,
      })
    },
    // Signs in to the sample server through the code dialog, as a user does; the caller waits for what follows.
    async signIn(code = 'ADA12345') {
      const $$ = (css) => driver.findElements(By.css(css))
      await (await waitFor(async () => (await $$('button[aria-label="Sign in"]'))[0], { what: 'the sign-in button' })).click()
      const field = await waitFor(async () => (await $$('input[placeholder="Enter code"]'))[0], { what: 'the code field' })
      await field.sendKeys(code)
      await (await driver.findElement(By.css('[role="dialog"] .btn-primary'))).click()
    },
    // axe-core over the current page: the serious and critical violations (an empty list passes).
    // Clicks once the element takes a click: one still sliding in, or covered for a moment, is "not yet".
    click(locator, what = 'a clickable element') {
      return waitFor(
        async () => {
          try {
            await (await driver.findElement(locator)).click()
            return true
          } catch (e) {
            if (['ElementNotInteractableError', 'ElementClickInterceptedError', 'NoSuchElementError', 'StaleElementReferenceError'].includes(e.name)) return false
            throw e
          }
        },
        { what },
      )
    },
    // Closes every open dialog, the innermost first, as a user would: its close button, else Escape,
    // else its Cancel button. Run before each test of a file whose tests start from a page, so that
    // one failing with a dialog open leaves the next a clear page.
    async closeDialogs() {
      const count = () => driver.executeScript('return document.querySelectorAll("[role=dialog],[role=alertdialog]").length')
      const press = (labels) =>
        driver.executeScript(
          `const all = document.querySelectorAll('[role=dialog],[role=alertdialog]')
           const top = all[all.length - 1]
           const name = (b) => (b.getAttribute('aria-label') ?? b.textContent).trim()
           const button = [...top.querySelectorAll('button')].find((b) => arguments[0].includes(name(b)) && b.closest('[role=dialog],[role=alertdialog]') === top)
           if (!button) return false
           button.click()
           return true`,
          labels,
        )
      for (let open = await count(); open > 0; open = await count()) {
        const fewer = async () => (await count()) < open
        const ways = [() => press(['Close', '关闭']), () => driver.actions().sendKeys(Key.ESCAPE).perform().then(() => true), () => press(['Cancel', '取消'])]
        let closed = false
        for (const way of ways) {
          if (!(await way())) continue
          closed = await waitFor(fewer, { timeout: 3000, what: 'the dialog to close' }).catch(() => false)
          if (closed) break
        }
        if (!closed) throw new Error('a dialog left open by an earlier test does not close')
      }
    },
    // Waits for fades and slides (a toast coming in, a link changing state) to end; endless spinners don't count.
    transitionsEnded() {
      const running =
        'return document.getAnimations().filter((a) => a.playState === "running" && a.effect?.getComputedTiming().iterations !== Infinity).length'
      return waitFor(async () => (await driver.executeScript(running)) === 0, { what: 'transitions to end' })
    },
    // A quiet page, as timings want it: no transition running and no toast on view.
    async settle() {
      await waitFor(async () => (await driver.executeScript('return document.querySelectorAll("[role=alert]").length')) === 0, {
        timeout: 20000,
        what: 'toasts to go',
      })
      await app.transitionsEnded()
    },
    // With `rules`, only those rules run, and their violations count whatever their impact.
    async axe(context = null, { rules = null } = {}) {
      // axe reads colours as drawn.
      await app.transitionsEnded()
      // The page's content policy forbids eval; a WebDriver script body is not bound by it.
      if (!(await driver.executeScript('return !!window.axe'))) await driver.executeScript(axeSource())
      const result = await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const rules = arguments[1];
         const options = { resultTypes: ['violations'], ...(rules && { runOnly: { type: 'rule', values: rules } }) };
         window.axe.run(arguments[0] ?? document, options)
           .then((r) => done({ ok: r.violations.filter((v) => rules || v.impact === 'serious' || v.impact === 'critical')
             .map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.slice(0, 5).map((n) => n.target.join(' ')) })) }),
                 (e) => done({ err: String(e) }))`,
        context,
        rules,
      )
      if (result.err) throw new Error(`axe-core failed: ${result.err}`)
      return result.ok
    },
    // A new WebDriver session on the running application: its page's process dying ends a session.
    async reattach() {
      const pid = processes().find((p) => p.ppid === driverProcess.pid && p.comm.startsWith('vantorel-deskto'))?.pid
      if (!pid) throw new Error('the application is not running')
      const target = fs
        .readFileSync(`/proc/${pid}/environ`, 'utf8')
        .split('\0')
        .find((v) => v.startsWith('WEBKIT_INSPECTOR_SERVER='))
        ?.slice('WEBKIT_INSPECTOR_SERVER='.length)
      if (!target) throw new Error('the application has no inspector server to attach to')
      const port = await freePort()
      const later = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1', `--target=${target}`], {
        stdio: ['ignore', log, log],
      })
      laterDrivers.push(later)
      await waitFor(() => driverReady(port), { what: 'WebKitWebDriver' })
      driver = await new Builder()
        .usingServer(`http://127.0.0.1:${port}`)
        .withCapabilities({ browserName: 'Vantorel Desktop' })
        .build()
      await driver.manage().setTimeouts({ script: 15000, pageLoad: 15000 })
      app.driver = driver
    },
    async close() {
      try {
        await driver.quit()
      } catch {
        /* the app may already be gone */
      }
      for (const later of laterDrivers) later.kill()
      // A session the driver lost (the page's process died, say) leaves the app running with its
      // window, where the next test would find two; it goes with its driver.
      const left = processes()
        .filter((p) => p.ppid === driverProcess.pid)
        .map((p) => p.pid)
      driverProcess.kill()
      await new Promise((r) => (driverProcess.exitCode !== null ? r() : driverProcess.once('exit', r)))
      for (const pid of left) {
        try {
          process.kill(pid, 'SIGKILL')
        } catch {
          /* already gone */
        }
      }
      await waitFor(() => !processes().some((p) => left.includes(p.pid) && p.state !== 'Z'), { what: 'the app to end' })
      fs.closeSync(log)
      if (process.env.E2E_SHOW_LOG) process.stderr.write(fs.readFileSync(logPath, 'utf8'))
      if (!given) fs.rmSync(home, { recursive: true, force: true })
    },
  }
  return app
}
