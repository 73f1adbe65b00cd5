// The page's web process dies (a crash, a kill): the window reloads the page and says so,
// and a second death right after the reload leaves a static notice instead of a reload loop.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { By } from 'selenium-webdriver'
import { makeHome, processes, startApp, waitFor } from '../harness.mjs'
import { looksHelpers } from '../looks.mjs'

let app
let home
before(async () => {
  // One tool with a skill, so the skills manager lists an entry.
  home = makeHome()
  fs.mkdirSync(path.join(home, '.claude/skills/alpha'), { recursive: true })
  fs.writeFileSync(path.join(home, '.claude/skills/alpha/SKILL.md'), '---\nname: alpha\ndescription: a skill\n---\n')
  app = await startApp({ home })
  await app.open('/installed')
  await waitFor(() => app.driver.findElements(By.css('main aside button[aria-current]')).then((f) => f.length > 0), {
    what: 'the tool list',
  })
})
after(async () => {
  await app?.close()
  if (home) fs.rmSync(home, { recursive: true, force: true })
})

// The web processes under the application (the driver's child), however deep.
function webProcesses() {
  const all = processes()
  const appPids = all.filter((p) => p.ppid === app.driverPid).map((p) => p.pid)
  const below = new Set(appPids)
  for (let grew = true; grew; ) {
    grew = false
    for (const p of all) if (below.has(p.ppid) && !below.has(p.pid)) below.add(p.pid), (grew = true)
  }
  return all.filter((p) => below.has(p.pid) && p.comm.startsWith('WebKitWebProces')).map((p) => p.pid)
}

// The application's own process (the driver's child).
const appProcess = () => processes().find((p) => p.ppid === app.driverPid && p.comm.startsWith('vantorel-deskto'))

async function killWebProcess() {
  const [pid] = await waitFor(() => webProcesses().length > 0 && webProcesses(), { what: 'the web process' })
  process.kill(pid, 'SIGKILL')
  return pid
}

let noticeProcess
const count = (text) => app.log().split(text).length - 1

// WebDriver ends its session when the page's process dies, so what follows is read from the
// application's log: the host's lines, and the console line the notice writes as it shows.
test('a killed web process reloads the page, which tells the user; a second death right after shows a static notice', async () => {
  const notice = 'Shown after the web process ended: The window stopped working and was reloaded. Anything not yet saved on the page was lost.'
  assert.equal(count(notice), 0)
  const first = await killWebProcess()
  await waitFor(() => count('the web process crashed') === 1, { what: "the host's line" })
  await waitFor(() => count(notice) === 1, { timeout: 30000, what: 'the reloaded page with its notice' })
  // A new web process serves the reloaded page.
  const second = await waitFor(() => webProcesses().find((pid) => pid !== first), { what: 'the new web process' })

  // The notice covers none of the page's controls: each takes a click at its centre.
  await app.reattach()
  assert.equal(await app.driver.getCurrentUrl(), 'vantorel://localhost/installed')
  await waitFor(() => app.driver.findElements(By.css('[data-testid=recovery-notice]')).then((f) => f.length === 1), {
    what: 'the notice on the page',
  })
  await waitFor(() => app.driver.findElements(By.css('main aside button[aria-current]')).then((f) => f.length > 0), {
    what: 'the tool list',
  })
  const reachable = await app.driver.executeScript(`
    return [...document.querySelectorAll('main aside button, main section header button')].map((el) => {
      const r = el.getBoundingClientRect()
      return [el.getAttribute('aria-label') || el.textContent.trim(), el.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2))]
    })`)
  assert.ok(reachable.length >= 4, JSON.stringify(reachable)) // the tools' refresh, the tool, and the scope buttons
  assert.deepEqual(
    reachable.filter(([, hit]) => !hit),
    [],
  )
  // The main area gives up the notice's height: pages that fill it still end at the window's
  // bottom, and nothing scrolls.
  for (const [route, ready] of [
    ['/playground', 'main nav[aria-label]'],
    ['/create', '[data-testid=create-page]'],
  ]) {
    // A scripted click: through the session attached after the reload, the driver finds the
    // sidebar's links not interactable.
    await app.driver.executeScript('arguments[0].click()', await app.driver.findElement(By.css(`nav a[href="${route}"]`)))
    await waitFor(() => app.driver.findElements(By.css(ready)).then((f) => f.length > 0), { what: `the page ${route}` })
    const box = await app.driver.executeScript(`
      const main = document.querySelector('[data-testid=main-area]')
      const notice = document.querySelector('[data-testid=recovery-notice]').getBoundingClientRect()
      const page = main.firstElementChild.getBoundingClientRect()
      return { window: innerHeight, notice: notice.bottom, top: page.top, bottom: page.bottom, scrolls: main.scrollHeight > main.clientHeight }`)
    assert.ok(box.top >= box.notice && box.bottom <= box.window && !box.scrolls, `${route}: ${JSON.stringify(box)}`)
    await looksHelpers(app).shot(`recovery-notice-${route.slice(1)}`)
  }

  // Dying again at once: no second reload, a static notice instead (its own web process), and the app lives on.
  process.kill(second, 'SIGKILL')
  await waitFor(() => count('showing a notice instead of reloading') === 1, { what: 'the notice instead of a reload' })
  noticeProcess = await waitFor(() => webProcesses().find((pid) => pid !== first && pid !== second), {
    what: "the notice's web process",
  })
  await waitFor(() => count('the notice is on view') === 1, { what: 'the notice on view' })
  assert.equal(count('the web process crashed'), 2)
  assert.equal(count(notice), 1)
  assert.ok(appProcess(), 'the application still runs')
})

test("when even the notice's process dies, the window's own notice reloads the page, and the next death reloads again", async () => {
  const notice = 'Shown after the web process ended: The window stopped working and was reloaded.'
  const before = webProcesses()
  process.kill(noticeProcess, 'SIGKILL')
  await waitFor(() => count('the window shows its own notice') === 1, { what: "the window's own notice" })
  // Its button has the focus: Return presses it, in this app's window (not one another test left).
  const { pid } = appProcess()
  const [main] = await waitFor(
    () => {
      try {
        const found = execFileSync('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(pid), '--name', '^Vantorel Desktop$'], { encoding: 'utf8' })
        return found.split('\n').filter(Boolean)
      } catch {
        return false
      }
    },
    { what: 'the window' },
  )
  execFileSync('xdotool', ['windowfocus', '--sync', main])
  execFileSync('xdotool', ['key', 'Return'])
  await waitFor(() => count("reloading the page from the window's own notice") === 1, { what: 'the reload' })
  await waitFor(() => count('the page is on view again') === 1, { what: 'the reloaded page' })
  const fresh = webProcesses().find((pid) => !before.includes(pid))

  // A fresh start: its death reloads the page with the notice, as the first one did.
  const crashes = count('the web process crashed')
  process.kill(fresh, 'SIGKILL')
  await waitFor(() => count('the web process crashed') === crashes + 1, { what: "the host's line" })
  await waitFor(() => count(notice) === 2, { timeout: 30000, what: 'the reloaded page with its notice' })
  assert.equal(count('showing a notice instead of reloading'), 1)
})
