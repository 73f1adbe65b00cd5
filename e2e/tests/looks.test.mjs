// The settings page in both themes and languages, read from computed styles on the real app:
// native controls follow the theme, every appearance option keeps its whole border and the
// chosen one is marked; a toast keeps the case of its text. The status badges of My Skills and of
// the playground pass axe in the light theme too.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'
import { By, Key } from 'selenium-webdriver'
import { makeHome, startApp, waitFor } from '../harness.mjs'
import { COLOUR_HELPERS, THEME_LABELS, looksHelpers } from '../looks.mjs'

describe('looks of the settings', () => {
  let app
  let looks
  let home
  before(async () => {
    // One tool, for the playground to open a session with.
    home = makeHome()
    fs.mkdirSync(path.join(home, '.claude', 'skills'), { recursive: true })
    app = await startApp({ home })
    looks = looksHelpers(app)
  })
  after(async () => {
    await app?.close()
    fs.rmSync(home, { recursive: true, force: true })
  })

  test('the theme sets color-scheme; every appearance option has its whole border; the chosen ones are marked', async () => {
    const { driver } = app
    await looks.openAppearance()
    for (const [theme, lang] of [
      ['light', 'English'],
      ['dark', 'English'],
      ['dark', '中文'],
      ['light', '中文'],
    ]) {
      await looks.chooseTheme(theme)
      await (await looks.button(lang)).click()
      const scheme = await driver.executeScript('return getComputedStyle(document.documentElement).colorScheme')
      assert.equal(scheme, theme, `color-scheme in the ${theme} theme`)
      const options = await driver.executeScript(`${COLOUR_HELPERS}
        return [...document.querySelectorAll('section button[aria-pressed]')].map((b) => {
          const s = getComputedStyle(b)
          const sides = ['Top', 'Right', 'Bottom', 'Left']
          return {
            text: b.textContent.trim(),
            pressed: b.getAttribute('aria-pressed'),
            widths: sides.map((side) => parseFloat(s['border' + side + 'Width'])),
            styles: sides.map((side) => s['border' + side + 'Style']),
            frame: frameContrast(b),
          }
        })`)
      assert.equal(options.length, 4, JSON.stringify(options))
      for (const o of options) {
        assert.deepEqual(o.widths, [2, 2, 2, 2], `${o.text} in ${theme}/${lang}`)
        assert.deepEqual(o.styles, ['solid', 'solid', 'solid', 'solid'], `${o.text} in ${theme}/${lang}`)
      }
      const chosen = options.filter((o) => o.pressed === 'true')
      assert.deepEqual(chosen.map((o) => o.text), [THEME_LABELS[theme][lang === 'English' ? 0 : 1], lang])
      for (const o of chosen) assert.ok(o.frame >= 3, `${o.text} is framed at ${o.frame.toFixed(2)}:1`)
      assert.deepEqual(await app.axe(), [])
      await looks.shot(`settings-${theme}-${lang === 'English' ? 'en' : 'zh'}`)
    }
    await (await looks.button('English')).click()
  })

  test('a toast keeps the case of its text', async () => {
    await app.recordToasts()
    await (await looks.button('Clear')).click()
    await app.waitToast('Cache cleared successfully')
    const look = await app.driver.executeScript(`
      const message = document.querySelector('[role=alert] span')
      return { text: message.textContent, transform: getComputedStyle(message).textTransform }`)
    assert.deepEqual(look, { text: 'Cache cleared successfully', transform: 'none' })
  })
  test('the badges of My Skills and the playground pass axe in the light theme', async () => {
    const { driver } = app
    const $$ = (css) => driver.findElements(By.css(css))
    const go = (label) => app.click(By.css(`[data-testid="sidebar"] nav a[aria-label="${label}"]`), `the ${label} link`)
    assert.equal(await driver.executeScript('return document.documentElement.classList.contains("dark")'), false, 'the light theme')
    await looks.signIn()

    await go('My Skills')
    await waitFor(async () => (await $$('[data-testid="sync-status"][data-status="not_synced"]')).length > 0, { what: 'the "Not Synced" badges', timeout: 15000 })
    assert.deepEqual(await app.axe(), [])
    await looks.shot('badges-my-skills-light')

    // Without the agent the playground warns of the set-up, beside the wallet's balance.
    await go('Playground')
    await waitFor(async () => (await $$('[data-testid="wallet-button"]')).length === 1, { what: 'the wallet badge', timeout: 15000 })
    await waitFor(async () => (await $$('[data-testid="setup-wizard"]')).length > 0 || (await $$('button svg.lucide-triangle-alert')).length > 0, { what: 'the set-up warning' })
    if ((await $$('[data-testid="setup-wizard"]')).length > 0) {
      await driver.actions().sendKeys(Key.ESCAPE).perform()
      await waitFor(async () => (await $$('[data-testid="setup-wizard"]')).length === 0, { what: 'the wizard to close' })
    }
    assert.deepEqual(await app.axe(), [])
    await looks.shot('badges-playground-light')
  })
})
