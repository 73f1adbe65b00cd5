// A SKILL.md built to crash previews: 20,000 nested quotes. The detail shows it as plain text
// and the window stays alive around it.
import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { By } from 'selenium-webdriver'
import { startApp, waitFor } from '../harness.mjs'

describe('a hostile SKILL.md in the detail dialog', () => {
  let app
  let driver
  before(async () => {
    app = await startApp({ env: { LANG: 'en_US.UTF-8', LANGUAGE: 'en' } })
    driver = app.driver
    await app.open('/')
  })
  after(async () => {
    await app?.close()
  })

  const text = (css) => driver.executeScript('return document.querySelector(arguments[0])?.textContent ?? ""', css)

  test('20,000 nested quotes show as plain text and the window keeps working', async () => {
    const search = await waitFor(async () => (await driver.findElements(By.css('input[aria-label="Search"]')))[0], { what: 'the search field' })
    await search.sendKeys('abyss')
    const row = await waitFor(
      async () => (await driver.findElements(By.xpath('//li[@data-testid="skill-row"][.//*[@data-testid="skill-name"][normalize-space(.)="Quote Abyss"]]')))[0],
      { what: 'the search result' },
    )
    await row.click()
    await waitFor(async () => (await driver.findElements(By.css('[data-testid=skill-detail]'))).length === 1, { what: 'the dialog' })
    await driver.executeScript('arguments[0].click()', await driver.findElement(By.xpath('//*[@data-testid="skill-detail"]//button[normalize-space(.)="SKILL.md"]')))
    await waitFor(async () => /bottom of the abyss/.test(await text('[data-testid=skill-detail] [data-testid=markdown-plain]')), {
      what: 'the plain text',
    })
    assert.equal(await driver.executeScript('return document.querySelectorAll("[data-testid=skill-detail] blockquote").length'), 0)

    // The rest of the window answers: the dialog closes and another page opens.
    await driver.findElement(By.css('[data-testid=skill-detail] button[aria-label="Close"]')).click()
    await waitFor(async () => (await driver.findElements(By.css('[data-testid=skill-detail]'))).length === 0, { what: 'the dialog to close' })
    await driver.findElement(By.css('nav a[aria-label="Settings"]')).click()
    await waitFor(async () => (await text('[data-testid=main-area]')).length > 0 && (await driver.getCurrentUrl()).endsWith('/settings'), {
      what: 'the settings page',
    })
    assert.equal((await driver.findElements(By.css('[data-testid=page-fault], [data-testid=app-fault]'))).length, 0)
  })
})
