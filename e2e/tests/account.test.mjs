import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { By } from 'selenium-webdriver'
import { FAKE_SERVER, startApp, waitFor } from '../harness.mjs'

// Signs in through the user menu with a sample code of dev/fake-server, then
// reads the account sections of the settings page.
describe('account', () => {
  let app
  const $ = (css) => app.driver.findElement(By.css(css))
  const $$ = (css) => app.driver.findElements(By.css(css))
  const text = async (css) => (await $(css)).getText()

  before(async () => {
    app = await startApp({ env: { LANG: 'en_US.UTF-8', LANGUAGE: 'en' } })
    await app.open('/')
  })
  after(async () => {
    await app?.close()
  })

  test('signs in with a code from the browser and the user menu shows the user, with the focus', async () => {
    await waitFor(async () => (await $$('button[aria-label="Sign in"]')).length > 0, { what: 'the sign-in button' })
    await (await $('button[aria-label="Sign in"]')).click()
    await waitFor(() => app.opened().includes(`${FAKE_SERVER}/web/auth/signin?callback=desktop`), { what: 'the sign-in page to open' })
    const field = await waitFor(async () => (await $$('input[placeholder="Enter code"]'))[0], { what: 'the code field' })
    await field.sendKeys('ADA12345')
    await (await app.driver.findElement(By.css('[role="dialog"] .btn-primary'))).click()
    const shown = () => app.driver.executeScript('return document.querySelector("[data-testid=account-button]")?.textContent ?? ""')
    await waitFor(async () => /Ada Lovelace/.test(await shown()), { what: 'the signed-in user menu' })
    // The sign-in button is gone: its place, the account button, has the focus rather than the page.
    await waitFor(() => app.driver.executeScript('return document.activeElement?.dataset.testid === "account-button"'), { what: 'the focus on the account button' })
  })

  test('the settings sections show the plan, the credits and the weekly chart', async () => {
    // A section button found may be drawn anew before the click lands (seen on a busy machine): found again, it is clicked again.
    const section = (i) => waitFor(async () => (await (await $$('aside nav button'))[i].click(), true), { what: `settings section ${i}` })
    // Through the sidebar: a reload would lose a session kept in memory only.
    await (await $('nav a[aria-label="Settings"]')).click()
    await waitFor(async () => (await $$('aside nav button')).length === 5, { what: 'the settings sections' })
    await waitFor(async () => /@ada/.test(await app.driver.executeScript('return document.querySelector("main").textContent')), { what: 'the profile' })

    await section(1)
    const plan = await waitFor(async () => (await $$('[data-testid="figure-Plan"]'))[0], { what: 'the plan card' })
    assert.equal(await plan.getText(), 'PRO')
    assert.equal(await text('[data-testid="figure-Credits"]'), '1250')
    assert.equal(await text('[data-testid="figure-Daily quota"]'), '47/50')

    await section(2)
    await waitFor(async () => (await $$('[data-testid="week-bar"]')).length === 7, { what: 'the weekly chart' })
    const heights = await app.driver.executeScript('return [...document.querySelectorAll("[data-testid=week-bar]")].map((b) => b.style.height)')
    // Today 3 + 4 of a busiest day of 2 + 6.
    assert.equal(heights[6], '87.5%')
    assert.equal(await text('[data-testid="figure-This week"]'), '23')
  })

  test('signing out from the user menu shows the sign-in button again', async () => {
    await (await $('[data-testid="account-button"]')).click()
    await (await app.driver.findElement(By.xpath('//*[@role="menuitem" and normalize-space(.)="Sign out"]'))).click()
    await waitFor(async () => (await $$('button[aria-label="Sign in"]')).length > 0, { what: 'the signed-out user menu' })
    const stored = await app.driver.executeScript('return JSON.parse(localStorage.getItem("vantorel-desktop-storage")).state')
    assert.equal(stored.isAuthenticated, false)
    assert.equal('accessToken' in stored, false)
  })
})

// What the smart install and the signed upload need of the page: the GitHub
// stand-ins and the storage host answer the app's origin, and the page's
// security policy lets it reach them.
describe('server reads from the page', () => {
  let app
  before(async () => {
    app = await startApp()
    await app.open('/')
  })
  after(async () => {
    await app?.close()
  })

  const pageFetch = (url, init = {}) =>
    app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       fetch(arguments[0], arguments[1]).then(async (r) => done({ status: r.status, bytes: (await r.arrayBuffer()).byteLength }), (e) => done({ err: String(e) }))`,
      url,
      init,
    )

  test('lists a sample skill folder and downloads its text and binary files', async () => {
    const list = await pageFetch(`${FAKE_SERVER}/github-api/repos/vantorel-samples/skills/contents/skills/pdf-tools?ref=main`)
    assert.equal(list.status, 200)
    for (const file of ['SKILL.md', 'assets/logo.png']) {
      const raw = await pageFetch(`${FAKE_SERVER}/github-raw/vantorel-samples/skills/main/skills/pdf-tools/${file}`)
      assert.equal(raw.status, 200, file)
      assert.ok(raw.bytes > 0, file)
    }
    assert.equal((await pageFetch(`${FAKE_SERVER}/github-api/repos/acme/legacy-skill/contents/?ref=main`)).status, 404)
  })

  test('a signed upload PUT with its content type passes the preflight', async () => {
    const answer = await pageFetch(`${FAKE_SERVER}/storage/upload/unknown-token`, { method: 'PUT', headers: { 'Content-Type': 'image/png' }, body: 'x' })
    assert.equal(answer.status, 403)
  })
})
