// The session's tokens across a restart: kept in the Secret Service when it can store them,
// in memory only (with a notice) when it cannot, and never in local storage.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { after, describe, test } from 'node:test'
import { By } from 'selenium-webdriver'
import { makeHome, startApp, waitFor } from '../harness.mjs'

const ENV = { LANG: 'en_US.UTF-8', LANGUAGE: 'en' }

async function signIn(app) {
  await app.signIn()
  await waitFor(async () => /Ada Lovelace/.test(await accountText(app)), { what: 'the signed-in user menu' })
}

const accountText = (app) =>
  app.driver.executeScript('return document.querySelector("[data-testid=account-button]")?.textContent ?? ""')

const storedText = (app) => app.driver.executeScript('return localStorage.getItem("vantorel-desktop-storage") ?? ""')

const toastText = (app) =>
  app.driver.executeScript('return [...document.querySelectorAll("[role=alert]")].map((a) => a.textContent).join("|")')

// Sign in, quit, start again on the same data; answers what the second run shows.
async function signInAndRestart(home, whileSignedIn = async () => {}) {
  let app = await startApp({ home, env: ENV })
  try {
    await app.open('/')
    await signIn(app)
    await whileSignedIn(app)
    assert.doesNotMatch(await storedText(app), /vat_|vrt_/)
  } finally {
    await app.close()
  }
  app = await startApp({ home, env: ENV })
  try {
    await app.open('/')
    await waitFor(async () => (await app.driver.findElements(By.css('[data-testid="sidebar"] nav a'))).length > 0, {
      what: 'the shell',
    })
    return { app, stored: await storedText(app) }
  } catch (e) {
    await app.close()
    throw e
  }
}

describe('session tokens', () => {
  const homes = []
  after(() => homes.forEach((h) => fs.rmSync(h, { recursive: true, force: true })))

  test('without a keyring that can store them, the user is told and signs in again next time', async () => {
    const home = makeHome()
    homes.push(home)
    const { app } = await signInAndRestart(home, async (signedIn) => {
      await waitFor(async () => /sign in again next time/i.test(await toastText(signedIn)), { what: 'the notice' })
    })
    try {
      await waitFor(async () => (await app.driver.findElements(By.css('button[aria-label="Sign in"]'))).length > 0, {
        what: 'the signed-out user menu',
      })
      assert.doesNotMatch(await storedText(app), /vat_|vrt_/)
    } finally {
      await app.close()
    }
  })

  test('with an unlocked keyring, the session survives a restart', async () => {
    const home = makeHome()
    homes.push(home)
    // A login keyring of its own, unlocked, replacing whatever the session bus started.
    const keyring = spawn('gnome-keyring-daemon', ['--replace', '--foreground', '--unlock', '--components=secrets'], {
      env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'keyring-data') },
      stdio: ['pipe', 'ignore', 'ignore'],
    })
    keyring.stdin.end('e2e-password')
    try {
      const { app, stored } = await signInAndRestart(home)
      try {
        await waitFor(async () => /Ada Lovelace/.test(await accountText(app)), { what: 'the restored session' })
        assert.doesNotMatch(stored, /vat_|vrt_/)
        assert.equal(JSON.parse(stored).state.isAuthenticated, true)
      } finally {
        await app.close()
      }
    } finally {
      keyring.kill()
    }
  })
})
