// Records of the wrong shape, from the server or from an older run's stored state, never lock the
// user out: a bad field is dropped where it enters the store, and the app fault panel always has a
// way out that works.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import { after, before, describe, test } from 'node:test'
import { By, Key } from 'selenium-webdriver'
import { FAKE_SERVER, makeHome, startApp, waitFor } from '../harness.mjs'

const ENV = { LANG: 'en_US.UTF-8', LANGUAGE: 'en' }
const KEY = 'vantorel-desktop-storage'

const accountText = (app) => app.driver.executeScript('return document.querySelector("[data-testid=account-button]")?.textContent ?? ""')
const storedState = async (app) => JSON.parse((await app.driver.executeScript(`return localStorage.getItem("${KEY}")`)) ?? 'null')?.state
const faulted = (app) => app.driver.executeScript('return !!document.querySelector("[data-testid=app-fault]")')
const pageFaulted = (app) => app.driver.executeScript('return !!document.querySelector("[data-testid=page-fault], [data-testid=dialog-fault]")')
const hostileServer = (on) => fetch(`${FAKE_SERVER}/__test/hostile-records`, { method: 'POST', body: JSON.stringify({ on }) })
const texts = (app, css) => app.driver.executeScript(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim())`, css)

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

  describe('a hostile server', () => {
    let app
    const $$ = (css) => app.driver.findElements(By.css(css))
    // Waits for what the page shows, failing at once when it shows its fault panel instead.
    const shows = (condition, what) =>
      waitFor(
        async () => {
          if (await pageFaulted(app)) throw new Error(`the fault panel instead of ${what}`)
          return condition()
        },
        { timeout: 15000, what },
      )
    const go = (label) => app.click(By.css(`[data-testid="sidebar"] nav a[aria-label="${label}"]`), `the ${label} link`)

    before(async () => {
      app = await startApp({ env: ENV })
      await app.open('/')
      await app.signIn('ADA12345')
      await waitFor(async () => /Ada Lovelace/.test(await accountText(app)), { what: 'the signed-in user menu' })
      await hostileServer(true)
    })
    after(async () => {
      await hostileServer(false)
      await app?.close()
    })

    test('My Skills lists the readable skills; their history and comparison open', async () => {
      await go('My Skills')
      const ids = () => app.driver.executeScript('return [...document.querySelectorAll("[data-testid=my-skill-card]")].map((c) => c.dataset.skillId)')
      await shows(async () => (await ids()).length === 3, 'the skill cards')
      // Entries that were no record, or had no id, are left out; the one with an id shows with its fields emptied.
      assert.deepEqual((await ids()).sort(), ['us-ada/release-notes', 'us-ada-draft', 'us-odd'].sort())
      assert.ok((await texts(app, '[data-testid=my-skill-card] h2')).includes('Release Notes'))
      assert.deepEqual(await app.axe(), [])

      const card = '[data-testid=my-skill-card][data-skill-id="us-ada/release-notes"]'
      await app.click(By.css(`${card} button[aria-label="History"]`), 'the History button')
      await shows(async () => (await texts(app, '[data-testid=history-entry] .font-bold')).join() === 'v2,v1', 'the two versions')
      assert.match((await texts(app, '[data-testid=history-count]'))[0], /^2 versions/)
      await app.click(By.css('[data-testid=version-history] button[aria-label="Compare with previous"]'), 'the Compare button of v2')
      await shows(async () => (await $$('[data-testid=diff-change]')).length > 0, 'the changes of v1 to v2')
      assert.ok((await texts(app, '[data-testid=diff-change] .font-mono')).includes('SKILL.md'))
      assert.deepEqual(await app.axe(), [])
      // The comparison closes back to the history, which closes in turn.
      for (const dialog of ['version-diff', 'version-history']) {
        await app.click(By.css(`[data-testid=${dialog}] button[aria-label="Close"]`), `the close button of ${dialog}`)
        await waitFor(async () => (await $$(`[data-testid=${dialog}]`)).length === 0, { what: `${dialog} to close` })
      }
    })

    test('the Marketplace lists the readable entries and previews one', async () => {
      await go('Marketplace')
      const names = () => texts(app, '[data-testid=marketplace-grid] h3')
      await shows(async () => (await names()).length === 13, 'the twelve entries and the one with an id')
      // The entry {"id":1,"name":{},"price":"x","tags":"y"} shows without a name; the others are left out.
      assert.equal((await names()).filter((n) => n === '').length, 1)
      assert.deepEqual(await app.axe(), [])
      const first = (await names()).find((n) => n !== '')
      await app.click(By.xpath(`//*[@data-testid="marketplace-grid"]//h3[normalize-space(.)="${first}"]`), 'a sound entry')
      await shows(
        () => app.driver.executeScript('return (document.querySelector("[data-testid=marketplace-skill-md]")?.textContent ?? "").length > 40'),
        'the previewed SKILL.md',
      )
      await app.click(By.css('[data-testid=marketplace-preview] button[aria-label="Close"]'), 'the preview close button')
    })

    test('Settings shows the wallet and the readable API keys', async () => {
      await go('Settings')
      await waitFor(async () => (await $$('aside nav button')).length === 5, { what: 'the settings sections' })
      await (await $$('aside nav button'))[3].click()
      await shows(async () => (await $$('[data-testid=wallet-amount]')).length === 1 && (await $$('[data-testid=api-key-row]')).length === 2, 'the wallet and the keys')
      assert.equal((await texts(app, '[data-testid=wallet-amount]'))[0], '$0.0000 USD')
      assert.deepEqual((await texts(app, '[data-testid=api-key-row] .font-bold')).sort(), ['', 'Laptop'])
      // The account's figures of the wrong kind read as their defaults.
      await (await $$('aside nav button'))[2].click()
      await shows(async () => (await $$('[data-testid="figure-Daily quota"]')).length === 1, 'the usage figures')
      assert.equal((await texts(app, '[data-testid="figure-Credits"]'))[0].replace(/\D/g, ''), '0')
      await (await $$('aside nav button'))[1].click()
      await shows(async () => (await texts(app, '[data-testid="figure-Plan"]'))[0] === 'FREE', 'the plan')
    })
  })
})
