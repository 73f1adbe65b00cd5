// The page's web process dies (a crash, a kill): the window reloads the page and says so,
// and a second death right after the reload leaves a static notice instead of a reload loop.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { processes, startApp, waitFor } from '../harness.mjs'

let app
before(async () => {
  app = await startApp()
  await app.open('/settings')
})
after(async () => {
  await app?.close()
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

async function killWebProcess() {
  const [pid] = await waitFor(() => webProcesses().length > 0 && webProcesses(), { what: 'the web process' })
  process.kill(pid, 'SIGKILL')
  return pid
}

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

  // Dying again at once: no second reload, a static notice instead (its own web process), and the app lives on.
  process.kill(second, 'SIGKILL')
  await waitFor(() => count('showing a notice instead of reloading') === 1, { what: 'the notice instead of a reload' })
  await waitFor(() => webProcesses().some((pid) => pid !== first && pid !== second), { what: "the notice's web process" })
  assert.equal(count('the web process crashed'), 2)
  assert.equal(count(notice), 1)
  assert.ok(processes().some((p) => p.ppid === app.driverPid && p.comm.startsWith('vantorel-deskto')), 'the application still runs')
})
