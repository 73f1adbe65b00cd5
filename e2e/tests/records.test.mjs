// Records of the wrong shape, from the server or from an older run's stored state, never lock the
// user out: a bad field is dropped where it enters the store, and the app fault panel always has a
// way out that works.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import { after, describe, test } from 'node:test'
import { By, Key } from 'selenium-webdriver'
import { makeHome, startApp, waitFor } from '../harness.mjs'

const ENV = { LANG: 'en_US.UTF-8', LANGUAGE: 'en' }
const KEY = 'vantorel-desktop-storage'

const accountText = (app) => app.driver.executeScript('return document.querySelector("[data-testid=account-button]")?.textContent ?? ""')
const storedState = async (app) => JSON.parse((await app.driver.executeScript(`return localStorage.getItem("${KEY}")`)) ?? 'null')?.state
const faulted = (app) => app.driver.executeScript('return !!document.querySelector("[data-testid=app-fault]")')

async function shellShown(app) {
  await waitFor(async () => (await app.driver.findElements(By.css('[data-testid="sidebar"] nav a'))).length > 0, { what: 'the shell' })
  assert.equal(await faulted(app), false, 'the app fault panel is not shown')
}

// A stored state as an older version could leave it: a name that is an object, lists that are not.
const POISONED = JSON.stringify({
  state: {
    theme: 'light',
    isAuthenticated: true,
    user: { name: { first: 'Mallory' }, github_username: 'mallory' },
    favorites: { 'fav-1': 'pdf-tools' },
    collections: 'none',
    selectedToolIds: 'claude',
    discoverPage: { page: 2 },
    currentCategory: 'devops',
  },
  version: 0,
})

describe('records of the wrong shape', () => {
  const homes = []
  after(() => homes.forEach((h) => fs.rmSync(h, { recursive: true, force: true })))

  test('a user-info reply whose name is an object signs in; the name is dropped and the app stays usable', async () => {
    const app = await startApp({ env: ENV })
    try {
      await app.open('/')
      await app.signIn('BADNAME0')
      await waitFor(async () => /mallory/.test(await accountText(app)), { what: 'the user menu with the GitHub name' })
      assert.equal(await faulted(app), false)
      assert.deepEqual((await storedState(app)).user, { github_username: 'mallory', email: 'mallory@example.test' })
      // The pages that need an account open, and the user's favorite is listed.
      await app.click(By.css('[data-testid="sidebar"] a[href="/favorites"]'), 'the Favorites link')
      await waitFor(async () => (await app.driver.findElements(By.css('[data-testid=favorite-card]'))).length === 1, { what: 'the favorite' })
    } finally {
      await app.close()
    }
  })

  test('a poisoned stored state from an older run starts clean, on a reload and on a restart', async () => {
    const home = makeHome()
    homes.push(home)
    let app = await startApp({ home, env: ENV })
    try {
      await app.open('/')
      await shellShown(app)
      await app.storeAndReload(KEY, POISONED)
      await shellShown(app)
      const state = await storedState(app)
      assert.equal(state.theme, 'light')
      assert.equal(state.currentCategory, 'devops')
      assert.deepEqual([state.favorites, state.collections, state.selectedToolIds, state.discoverPage], [[], [], [], 1])
      assert.ok(state.user === null || typeof state.user.name !== 'object', 'no name of the wrong kind is kept')
      // Blocks later writes, so the poisoned value is what the next run finds on disk.
      await app.driver.executeScript(`localStorage.setItem("${KEY}", arguments[0]); Storage.prototype.setItem = () => {}`, POISONED)
    } finally {
      await app.close()
    }
    app = await startApp({ home, env: ENV })
    try {
      await app.open('/')
      await shellShown(app)
      assert.ok(typeof (await storedState(app)).user?.name !== 'object')
    } finally {
      await app.close()
    }
  })

  test('the app fault panel signs out and starts again, from the keyboard, and passes axe', async () => {
    const home = makeHome()
    homes.push(home)
    let app = await startApp({ home, env: ENV })
    const { driver } = app
    try {
      await app.open('/')
      await app.signIn('ADA12345')
      await waitFor(async () => /Ada Lovelace/.test(await accountText(app)), { what: 'the signed-in user menu' })
      // A fault in the shell, outside every page boundary: the user menu's layer is taken out from
      // under the page, so closing the menu fails inside the shell's render.
      await app.click(By.css('[data-testid=account-button]'), 'the account button')
      await waitFor(() => driver.executeScript('return !!document.querySelector("[data-testid=menu-backdrop]")'), { what: 'the open menu' })
      await driver.executeScript('document.querySelector("[data-testid=menu-backdrop]").remove()')
      await app.click(By.css('[data-testid=account-button]'), 'the account button')
      await waitFor(() => faulted(app), { what: 'the app fault panel' })

      assert.deepEqual(await app.axe(), [])
      const label = 'Sign out and start again'
      for (let i = 0; i < 5 && (await driver.executeScript('return document.activeElement?.textContent')) !== label; i++) {
        await driver.actions().sendKeys(Key.TAB).perform()
      }
      assert.equal(await driver.executeScript('return document.activeElement?.textContent'), label)
      await driver.actions().sendKeys(Key.ENTER).perform()

      await waitFor(
        () => driver.executeScript('return document.readyState === "complete" && !!document.querySelector("button[aria-label=\\"Sign in\\"]")').catch(() => false),
        { what: 'a fresh start, signed out' },
      )
      await shellShown(app)
      const state = await storedState(app)
      assert.equal(state.isAuthenticated, false)
      assert.equal(state.user, null)
    } finally {
      await app.close()
    }
    // The next run starts signed out as well: the session was cleared, not only this page's view of it.
    app = await startApp({ home, env: ENV })
    try {
      await app.open('/')
      await shellShown(app)
      await waitFor(async () => (await app.driver.findElements(By.css('button[aria-label="Sign in"]'))).length === 1, { what: 'the sign-in button' })
    } finally {
      await app.close()
    }
  })
})
