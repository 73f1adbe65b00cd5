// The settings page in both themes and languages, read from computed styles on the real app:
// native controls follow the theme, every appearance option keeps its whole border and the
// chosen one is marked; a toast keeps the case of its text.
import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { startApp } from '../harness.mjs'
import { COLOUR_HELPERS, THEME_LABELS, looksHelpers } from '../looks.mjs'

describe('looks of the settings', () => {
  let app
  let looks
  before(async () => {
    app = await startApp()
    looks = looksHelpers(app)
  })
  after(async () => {
    await app?.close()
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
})
