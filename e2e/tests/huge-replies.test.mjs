// A server whose list replies run to hundreds of megabytes: the catalog (read by the back end)
// and the public listing and the user's own skills (read by the page) fail with their message as
// soon as the reply passes its cap, and the page goes on working once the server answers sanely.
import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { By } from 'selenium-webdriver'
import { FAKE_SERVER, startApp, waitFor } from '../harness.mjs'

// 300 MB of records, streamed without a declared length unless asked.
const huge = (body) =>
  fetch(`${FAKE_SERVER}/__test/huge-replies`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) })

describe('replies past their cap', () => {
  let app
  let driver
  before(async () => {
    app = await startApp({ env: { LANG: 'en_US.UTF-8', LANGUAGE: 'en' } })
    driver = app.driver
  })
  after(async () => {
    await huge({ bytes: 0 })
    await app?.close()
  })

  const $$ = (css) => driver.findElements(By.css(css))
  const names = async () => Promise.all((await $$('[data-testid="skill-name"]')).map((e) => e.getAttribute('textContent')))
  // The cap is passed within seconds on the loopback; a reply read whole took a minute.
  const toast = (text) =>
    waitFor(async () => ((await driver.executeScript('return window.__toasts')) ?? []).some((t) => t.includes(text)), { timeout: 30000, what: `the toast "${text}"` })

  test('the catalog fails with its message, and the next category loads', async () => {
    await huge({})
    await app.open('/')
    await app.recordToasts()
    await toast('Failed to load skills catalog')
    assert.deepEqual(await names(), [])

    await huge({ bytes: 0 })
    await app.click(By.xpath('//button[normalize-space(.)="Testing"]'), 'the Testing category')
    await waitFor(async () => (await names()).length > 0, { timeout: 30000, what: 'the category listing' })
    assert.deepEqual(await app.axe(), [])
  })

  test('a search whose reply declares its huge length fails at once, and the next search finds', async () => {
    await huge({ declare: true })
    await app.recordToasts()
    const field = await waitFor(async () => (await $$('input[aria-label="Search"]'))[0], { what: 'the search field' })
    await field.sendKeys('pdf')
    await toast('Search failed')

    await huge({ bytes: 0 })
    await field.sendKeys(' toolkit')
    await waitFor(async () => (await names()).some((n) => /pdf/i.test(n)), { timeout: 30000, what: 'the search results' })
  })

  test('the public listing and My Skills fail with their action and reason, and load again', async () => {
    await app.signIn()
    await waitFor(async () => (await $$('[data-testid="account-button"]')).length > 0, { what: 'the signed-in user' })
    await waitFor(async () => (await $$('[role="dialog"]')).length === 0, { what: 'the sign-in dialog to close' })
    // Through the sidebar: a reload would lose a session kept in memory only.
    const go = (label) => app.click(By.css(`nav a[aria-label="${label}"]`), `the ${label} entry`)
    await huge({})
    await app.recordToasts()
    await go('Marketplace')
    const alert = await waitFor(
      async () => (await driver.executeScript('return [...document.querySelectorAll("main [role=alert]")].map((e) => e.textContent).join("|")')) || null,
      { timeout: 30000, what: "the listing's error" },
    )
    assert.equal(alert, 'Failed to load marketplace (The reply from the server is larger than 64 MB)')
    await toast('Failed to load marketplace')
    assert.deepEqual(await app.axe(), [])

    await huge({ bytes: 0 })
    await app.click(By.xpath('//main//button[normalize-space(.)="Refresh"]'), 'Refresh')
    await waitFor(async () => (await $$('[data-testid="marketplace-grid"] h3')).length > 0, { timeout: 30000, what: 'the listing' })

    await huge({})
    await app.recordToasts()
    await go('My Skills')
    await toast('Failed to list skills (The reply from the server is larger than 64 MB)')
    await huge({ bytes: 0 })
    await go('Marketplace')
    await go('My Skills')
    await waitFor(async () => (await $$('[data-testid="my-skill-card"]')).length > 0, { timeout: 30000, what: 'the own skills' })
  })
})
