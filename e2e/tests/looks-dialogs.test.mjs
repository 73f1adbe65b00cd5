// The batch-install dialog with every tool detected, in both themes, on the real app: it fits the
// default window with its buttons in view, its tick boxes and rows stand out and say their state,
// and the keyboard stays inside it until Escape gives the focus back. The backdrops of the dialogs a
// page draws itself dim the whole window, from its top edge down.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'
import { By, Key } from 'selenium-webdriver'
import { startApp, waitFor } from '../harness.mjs'
import { COLOUR_HELPERS, looksHelpers } from '../looks.mjs'

// The first configuration folder of each of the sixteen tools: all of them are detected.
const TOOL_FOLDERS = ['.claude', '.codex', '.cursor', '.cline', '.config/opencode', '.gemini', '.kilocode', '.copilot', '.windsurf', '.roo', '.aider', '.augment', '.kiro', '.zencoder', '.zed', '.trae']

describe('looks of a dialog listing every tool', () => {
  let app
  let driver
  let looks
  before(async () => {
    app = await startApp()
    driver = app.driver
    looks = looksHelpers(app)
    for (const folder of TOOL_FOLDERS) fs.mkdirSync(path.join(app.home, folder), { recursive: true })
  })
  after(async () => {
    await app?.close()
  })

  for (const theme of ['dark', 'light']) {
    test(`batch install with sixteen tools fits the window and its tick boxes stand out (${theme})`, async () => {
      await looks.openAppearance()
      await looks.chooseTheme(theme)
      await app.open('/')
      await waitFor(async () => (await driver.findElements(By.css('[data-testid="skill-row"]'))).length > 3, { what: 'the skill rows' })
      await (await looks.button('Select')).click()
      const rows = await driver.findElements(By.css('[data-testid="skill-row"]'))
      for (const row of rows.slice(0, 3)) await row.click()
      const rowState = await driver.executeScript(`${COLOUR_HELPERS}
        return [...document.querySelectorAll('[data-testid="skill-row"]')].slice(0, 4).map((row) => ({
          role: row.getAttribute('role'), checked: row.getAttribute('aria-checked'), name: row.getAttribute('aria-label'),
          frame: frameContrast(row.querySelector('[data-tickbox]')),
        }))`)
      assert.deepEqual(rowState.map((r) => [r.role, r.checked]), [['checkbox', 'true'], ['checkbox', 'true'], ['checkbox', 'true'], ['checkbox', 'false']])
      for (const r of rowState) {
        assert.ok(r.name, 'a row has a name')
        assert.ok(r.frame >= 3, `row tick box ${r.frame.toFixed(2)}:1 in ${theme}`)
      }

      const installAll = await looks.button('Install All')
      await installAll.click()
      const dialog = await waitFor(async () => (await driver.findElements(By.css('[role="dialog"]')))[0], { what: 'the confirmation' })
      await waitFor(async () => (await dialog.findElements(By.css('input[type="checkbox"]'))).length === 16, { what: 'sixteen tools' })
      // One tool ticked, the rest not: both states are measured.
      const boxes = await dialog.findElements(By.css('input[type="checkbox"]'))
      if (!(await boxes[0].isSelected())) await driver.executeScript('arguments[0].click()', boxes[0])
      if (await boxes[1].isSelected()) await driver.executeScript('arguments[0].click()', boxes[1])

      const fit = await driver.executeScript(`${COLOUR_HELPERS}
        const dialog = document.querySelector('[role="dialog"]')
        const box = (el) => { const r = el.getBoundingClientRect(); return { top: r.top, bottom: r.bottom } }
        const buttons = [...dialog.querySelectorAll('button')].filter((b) => /^(Cancel|Install \\d+ Skills)$/.test(b.textContent.trim()))
        return {
          viewport: [innerWidth, innerHeight],
          heading: box(dialog.querySelector('h2')),
          buttons: buttons.map((b) => ({ text: b.textContent.trim(), ...box(b) })),
          marks: [...dialog.querySelectorAll('[data-tickbox], [data-radio]')].map((m) => ({
            state: m.dataset.tickbox ?? m.dataset.radio, frame: frameContrast(m) })),
        }`)
      assert.deepEqual(fit.viewport, [1200, 800])
      assert.ok(fit.heading.top >= 0, `the heading is in view: ${JSON.stringify(fit.heading)}`)
      assert.deepEqual(fit.buttons.map((b) => b.text), ['Cancel', 'Install 3 Skills'])
      for (const b of fit.buttons) assert.ok(b.top >= 0 && b.bottom <= 800, `${b.text} is in view: ${JSON.stringify(b)}`)
      assert.equal(fit.marks.length, 18)
      assert.ok(fit.marks.some((m) => m.state === 'on') && fit.marks.some((m) => m.state === 'off'))
      for (const m of fit.marks) assert.ok(m.frame >= 3, `a ${m.state} mark at ${m.frame.toFixed(2)}:1 in ${theme}`)
      assert.deepEqual(await app.axe(), [])
      await looks.shot(`batch-${theme}`)

      // The keyboard stays inside; Escape closes and the focus goes back to the bar's button.
      const activeInDialog = () => driver.executeScript('return !!document.activeElement.closest("[role=dialog]")')
      assert.ok(await activeInDialog(), 'the focus moved into the dialog')
      for (let i = 0; i < 25; i++) await driver.actions().sendKeys(Key.TAB).perform()
      assert.ok(await activeInDialog(), 'Tab stays inside')
      await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform()
      assert.ok(await activeInDialog(), 'Shift+Tab stays inside')
      await driver.actions().sendKeys(Key.ESCAPE).perform()
      await waitFor(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 0, { what: 'the dialog to close' })
      assert.equal(await driver.executeScript('return document.activeElement.textContent.trim()'), 'Install All')
      await (await driver.findElement(By.css('[data-testid="batch-bar"] button[aria-label="Cancel"]'))).click()
    })
  }
})

describe('backdrops of the dialogs a page draws itself', () => {
  let app
  let driver
  let looks
  const $$ = (css) => driver.findElements(By.css(css))
  const go = (label) => app.click(By.css(`[data-testid="sidebar"] nav a[aria-label="${label}"]`), `the ${label} link`)
  // The layer under the open dialog, its box, and what the window's corners show.
  const cover = () =>
    driver.executeScript(`
      const layer = document.querySelector('[role="dialog"][aria-modal="true"]').parentElement
      const r = layer.getBoundingClientRect()
      const corners = [[2, 2], [innerWidth - 3, 2], [2, innerHeight - 3], [innerWidth - 3, innerHeight - 3]]
      return {
        box: [r.left, r.top, r.width, r.height],
        window: [innerWidth, innerHeight],
        corners: corners.map(([x, y]) => layer === document.elementFromPoint(x, y)),
      }`)
  const coversWindow = async (what) => {
    const seen = await cover()
    assert.deepEqual(seen.box, [0, 0, ...seen.window], `${what}: the backdrop covers the window from its top edge`)
    assert.deepEqual(seen.corners, [true, true, true, true], `${what}: the backdrop is what each corner of the window shows`)
  }

  before(async () => {
    app = await startApp({ env: { LANG: 'en_US.UTF-8', LANGUAGE: 'en' } })
    driver = app.driver
    looks = looksHelpers(app)
    await app.open('/')
    await looks.signIn()
  })
  after(async () => {
    await app?.close()
  })

  for (const theme of ['dark', 'light']) {
    test(`the API key dialog and the marketplace preview (${theme})`, async () => {
      const section = (name) => app.click(By.xpath(`//aside//nav//button[.//*[normalize-space(.)="${name}"]]`), `the ${name} section`)
      await go('Settings')
      await section('Appearance')
      await looks.chooseTheme(theme)
      await section('API Keys')
      await app.click(By.xpath('//*[@data-testid="api-keys-section"]//button[normalize-space(.)="Configure"]'), 'the Configure button')
      await waitFor(async () => (await $$('[role="dialog"]')).length === 1, { what: 'the API key dialog' })
      await app.transitionsEnded()
      await coversWindow('the API key dialog')
      await looks.shot(`backdrop-api-key-${theme}`)
      await (await looks.button('Cancel')).click()
      await waitFor(async () => (await $$('[role="dialog"]')).length === 0, { what: 'the API key dialog to close' })

      await go('Marketplace')
      const card = await waitFor(async () => (await $$('[data-testid="marketplace-grid"] h3'))[0], { what: 'the listing' })
      await card.click()
      await waitFor(async () => (await $$('[data-testid="marketplace-preview"]')).length === 1, { what: 'the preview' })
      await app.transitionsEnded()
      await coversWindow('the marketplace preview')
      await looks.shot(`backdrop-marketplace-${theme}`)
      await driver.actions().sendKeys(Key.ESCAPE).perform()
      await waitFor(async () => (await $$('[data-testid="marketplace-preview"]')).length === 0, { what: 'the preview to close' })
    })
  }
})
