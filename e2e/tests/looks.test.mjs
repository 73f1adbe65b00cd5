// How the app looks in both themes and languages, read from computed styles on the real app:
// native controls follow the theme, the appearance options keep their borders, tick boxes stand
// out, a dialog listing every tool keeps its buttons in the window, toasts keep their case.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'
import { By, Key } from 'selenium-webdriver'
import { startApp, waitFor } from '../harness.mjs'

// The first configuration folder of each of the sixteen tools: all of them are detected.
const TOOL_FOLDERS = ['.claude', '.codex', '.cursor', '.cline', '.config/opencode', '.gemini', '.kilocode', '.copilot', '.windsurf', '.roo', '.aider', '.augment', '.kiro', '.zencoder', '.zed', '.trae']

// Page-side helpers: colours as drawn (alpha laid over what is behind) and their contrast ratio.
const COLOUR_HELPERS = `
  const parse = (text) => {
    const m = text.match(/^(rgba?|color)\\((?:srgb )?([^)]*)\\)$/)
    if (!m) throw new Error('unknown colour ' + text)
    const parts = m[2].split(/[\\s,\\/]+/).filter(Boolean)
    const num = (p, scale) => (p.endsWith('%') ? parseFloat(p) / 100 : parseFloat(p) / scale)
    const scale = m[1] === 'color' ? 1 : 255
    return [num(parts[0], scale), num(parts[1], scale), num(parts[2], scale), parts[3] === undefined ? 1 : num(parts[3], 1)]
  }
  const over = (top, under) => [0, 1, 2].map((i) => top[3] * top[i] + (1 - top[3]) * under[i]).concat(1)
  // The colour behind an element: its ancestors' backgrounds laid over one another.
  const behind = (el) => {
    const chain = []
    for (let e = el.parentElement; e; e = e.parentElement) chain.unshift(e)
    return chain.reduce((acc, e) => over(parse(getComputedStyle(e).backgroundColor), acc), [1, 1, 1, 1])
  }
  const luminance = (c) => {
    const [r, g, b] = c.slice(0, 3).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b
  }
  const contrast = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x)
    return (hi + 0.05) / (lo + 0.05)
  }
  // The contrast of an element's frame against what surrounds it.
  const frameContrast = (el) => {
    const back = behind(el)
    return contrast(over(parse(getComputedStyle(el).borderTopColor), back), back)
  }
`

describe('looks', () => {
  let app
  let driver
  before(async () => {
    app = await startApp()
    driver = app.driver
    for (const folder of TOOL_FOLDERS) fs.mkdirSync(path.join(app.home, folder), { recursive: true })
  })
  after(async () => {
    await app?.close()
  })

  const xpathText = (text) => `normalize-space(.)=${JSON.stringify(text)}`
  const button = (text) => waitFor(async () => (await driver.findElements(By.xpath(`//button[${xpathText(text)}]`)))[0], { what: `the button "${text}"` })
  const rootClass = () => driver.executeScript('return document.documentElement.className')
  const shot = async (name) => {
    if (!process.env.E2E_SHOTS) return
    fs.mkdirSync(process.env.E2E_SHOTS, { recursive: true })
    fs.writeFileSync(path.join(process.env.E2E_SHOTS, `${name}.png`), await driver.takeScreenshot(), 'base64')
  }
  const openAppearance = async () => {
    await app.open('/settings')
    await (await waitFor(async () => (await driver.findElements(By.xpath('//button[.//*[normalize-space(.)="Appearance"]]')))[0], { what: 'the appearance section' })).click()
    await button('English')
  }
  const THEME_LABELS = { light: ['Light', '浅色'], dark: ['Dark', '深色'] }
  const chooseTheme = async (theme) => {
    const [en, zh] = THEME_LABELS[theme]
    await (await driver.findElement(By.xpath(`//button[${xpathText(en)} or ${xpathText(zh)}]`))).click()
    await waitFor(async () => (await rootClass()).includes('dark') === (theme === 'dark'), { what: `the ${theme} theme` })
  }

  test('settings: the theme drives color-scheme; every appearance option has its whole border; the chosen one is marked', async () => {
    await openAppearance()
    for (const [theme, lang] of [
      ['light', 'English'],
      ['dark', 'English'],
      ['dark', '中文'],
      ['light', '中文'],
    ]) {
      await chooseTheme(theme)
      await (await button(lang)).click()
      const scheme = await driver.executeScript('return getComputedStyle(document.documentElement).colorScheme')
      assert.equal(scheme, theme, `color-scheme in the ${theme} theme`)
      const options = await driver.executeScript(`${COLOUR_HELPERS}
        return [...document.querySelectorAll('section button[aria-pressed]')].map((b) => {
          const s = getComputedStyle(b)
          return {
            text: b.textContent.trim(),
            pressed: b.getAttribute('aria-pressed'),
            widths: ['Top', 'Right', 'Bottom', 'Left'].map((side) => parseFloat(s['border' + side + 'Width'])),
            styles: ['Top', 'Right', 'Bottom', 'Left'].map((side) => s['border' + side + 'Style']),
            frame: frameContrast(b),
          }
        })`)
      assert.equal(options.length, 4, JSON.stringify(options))
      for (const o of options) {
        assert.deepEqual(o.widths, [2, 2, 2, 2], `${o.text} in ${theme}/${lang}`)
        assert.deepEqual(o.styles, ['solid', 'solid', 'solid', 'solid'], `${o.text} in ${theme}/${lang}`)
      }
      const chosen = options.filter((o) => o.pressed === 'true').map((o) => o.text)
      assert.deepEqual(chosen, [THEME_LABELS[theme][lang === 'English' ? 0 : 1], lang], `${theme}/${lang}`)
      for (const o of options.filter((o) => o.pressed === 'true')) assert.ok(o.frame >= 3, `${o.text} frame ${o.frame.toFixed(2)}:1`)
      await shot(`settings-${theme}-${lang === 'English' ? 'en' : 'zh'}`)
      assert.deepEqual(await app.axe(), [])
    }
    await (await button('English')).click()
  })

  test('a toast keeps the case of its text', async () => {
    await app.recordToasts()
    await (await button('Clear')).click()
    await app.waitToast('Cache cleared successfully')
    const look = await driver.executeScript(`
      const message = document.querySelector('[role=alert] span')
      return { text: message.textContent, transform: getComputedStyle(message).textTransform }`)
    assert.deepEqual(look, { text: 'Cache cleared successfully', transform: 'none' })
  })

  for (const theme of ['dark', 'light']) {
    test(`batch install with sixteen tools fits the window and its tick boxes stand out (${theme})`, async () => {
      await openAppearance()
      await chooseTheme(theme)
      await app.open('/')
      await waitFor(async () => (await driver.findElements(By.css('[data-testid="skill-row"]'))).length > 3, { what: 'the skill rows' })
      await (await button('Select')).click()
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

      const installAll = await button('Install All')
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
      await shot(`batch-${theme}`)
      assert.deepEqual(await app.axe(), [])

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
