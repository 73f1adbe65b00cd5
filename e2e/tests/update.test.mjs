// The self-update flow on the real app against the loopback release host.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'
import { By } from 'selenium-webdriver'
import { startApp, waitFor } from '../harness.mjs'
import { createReleaseServer, DEFAULT_PORT, prepareRelease, setupReleaseDir } from '../../dev/fake-server/release-server.mjs'

const exe = process.env.VANTOREL_EXE ?? path.resolve(import.meta.dirname, '../../build/vantorel-desktop')
const stateDir = path.join(path.dirname(exe), 'release-host')

// Builds made by scripts/test trust this run's release host; others skip.
function trustedByBuild() {
  if (!fs.existsSync(path.join(stateDir, 'minisign.pub'))) return false
  const { pubkey } = setupReleaseDir(stateDir)
  return fs.readFileSync(exe).includes(Buffer.from(pubkey))
}

// A copy of the app in its own folder, for the update to replace.
function installedCopy() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-e2e-install-'))
  const copy = path.join(dir, 'vantorel-desktop')
  fs.copyFileSync(exe, copy)
  fs.chmodSync(copy, 0o755)
  return { dir, copy }
}

// Processes running the (new) file at `file`; the replaced one reads "(deleted)".
function runningCopies(file) {
  const pids = []
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) === file) pids.push(Number(entry))
    } catch {
      /* gone or not ours */
    }
  }
  return pids
}

const cardText = (app) =>
  app.driver.executeScript('return document.querySelector("[data-testid=update-checker]")?.innerText ?? ""')

async function clickButton(app, label) {
  const button = await app.driver.findElement(By.xpath(`//button[normalize-space(.)="${label}"]`))
  await button.click()
}

describe('self-update', { skip: !trustedByBuild() && 'this build does not trust the test release host' }, () => {
  let server
  before(async () => {
    server = createReleaseServer({ dir: stateDir })
    // The build knows this one port. A closed client connection that happened to get it as its own
    // port holds it for a minute (TIME-WAIT), so a busy port is tried again for a while.
    const listen = () =>
      new Promise((resolve, reject) => {
        server.once('error', reject)
        server.listen(DEFAULT_PORT, '127.0.0.1', () => {
          server.off('error', reject)
          resolve(true)
        })
      })
    await waitFor(() => listen().catch((e) => (e.code === 'EADDRINUSE' ? false : Promise.reject(e))), {
      timeout: 120000,
      interval: 1000,
      what: `port ${DEFAULT_PORT} for the release host`,
    })
  })
  after(async () => {
    await new Promise((r) => server?.close(r) ?? r())
  })

  test('a newer signed release is offered, downloaded with progress, installed, and the new program runs', async () => {
    const { dir, copy } = installedCopy()
    let app
    try {
      server.state.release = prepareRelease(stateDir, { version: '0.2.8', artifact: exe, fromVersion: '0.2.7' })
      const expected = server.state.release.bytes
      app = await startApp({ binary: copy })
      await app.open('/')
      // The notice checks by itself five seconds after start.
      await waitFor(async () => (await cardText(app)).includes('Version 0.2.8 is available'), {
        timeout: 20000,
        what: 'the update offer',
      })
      assert.match(await cardText(app), /\(current: 0\.2\.7\)/)
      // Record every width the progress bar takes.
      await app.driver.executeScript(`
        window.__progressSeen = []
        new MutationObserver(() => {
          const bar = document.querySelector('[role=progressbar]')
          if (bar) window.__progressSeen.push(bar.getAttribute('aria-valuenow'))
        }).observe(document.body, { subtree: true, childList: true, attributes: true })`)
      await clickButton(app, 'Download & Install')
      await waitFor(async () => (await cardText(app)).includes('Ready to Install'), { timeout: 30000, what: 'the install' })
      // The last widths can be batched into the switch to "ready", so the bar need not be seen at 100.
      const seen = (await app.driver.executeScript('return window.__progressSeen')).map(Number)
      assert.ok(seen.length > 0, 'the progress bar was shown')
      assert.ok(
        seen.every((v, i) => v >= 0 && v <= 100 && (i === 0 || v >= seen[i - 1])),
        `progress seen: ${seen}`,
      )
      assert.ok(fs.readFileSync(copy).equals(expected), 'the executable was replaced by the signed release')
      assert.deepEqual(
        fs.readdirSync(dir).filter((f) => f !== 'vantorel-desktop'),
        [],
        'no download folder is left behind',
      )
      // "Restart Now" ends this process and starts the installed program.
      // Clicked from a timer, so the driver's command returns before the app ends.
      await app.driver.executeScript(`
        const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Restart Now')
        setTimeout(() => button.click(), 100)`)
      const restarted = await waitFor(() => runningCopies(copy)[0], { timeout: 15000, what: 'the restarted program' })
      process.kill(restarted, 'SIGKILL')
      await app.close()
      app = undefined

      // The installed program starts and reports its version to the updater.
      server.state.release = prepareRelease(stateDir, { version: '0.2.9', artifact: exe, fromVersion: '0.2.7' })
      app = await startApp({ binary: copy })
      await app.open('/')
      const answer = await app.invoke('plugin:updater|check', {})
      assert.equal(answer.ok?.currentVersion, '0.2.8', JSON.stringify(answer))
      assert.equal(answer.ok?.version, '0.2.9')
    } finally {
      await app?.close()
      fs.rmSync(dir, { recursive: true, force: true })
    }
  })

  test('a tampered release is refused with the error card and nothing is replaced', async () => {
    const { dir, copy } = installedCopy()
    let app
    try {
      server.state.release = prepareRelease(stateDir, {
        version: '0.2.8',
        artifact: exe,
        fromVersion: '0.2.7',
        tamper: true,
      })
      const before = fs.readFileSync(copy)
      app = await startApp({ binary: copy })
      await app.open('/')
      await waitFor(async () => (await cardText(app)).includes('Update Available'), { timeout: 20000, what: 'the offer' })
      await clickButton(app, 'Download & Install')
      await waitFor(async () => (await cardText(app)).includes('Update Error'), { timeout: 30000, what: 'the error card' })
      assert.match(await cardText(app), /Download failed/)
      assert.ok(fs.readFileSync(copy).equals(before), 'the executable is unchanged')
      assert.deepEqual(fs.readdirSync(dir), ['vantorel-desktop'])
    } finally {
      await app?.close()
      fs.rmSync(dir, { recursive: true, force: true })
    }
  })
})
