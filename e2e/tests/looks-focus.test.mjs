// Fields that had no focus indicator, on the real app in both themes and languages: the AI
// generator's two selects and the Discover search field draw the focus ring when the keyboard (or
// a click, for the text field) puts the focus on them, and the two selects are one height.
import assert from 'node:assert/strict'
import { after, before, beforeEach, describe, test } from 'node:test'
import { By, Key } from 'selenium-webdriver'
import { startApp, waitFor } from '../harness.mjs'
import { looksHelpers } from '../looks.mjs'

// What draws a focus ring, as computed: an outline or a box shadow that has width and colour. A
// select the web view draws itself (appearance not "none") paints neither, whatever they compute to.
const RING = `const s = getComputedStyle(arguments[0])
  // Colours come as rgb(), rgba() or color(srgb …), the last two with an alpha that may be 0.
  const seen = (colour) => colour !== 'transparent' && !/[,/]\\s*0\\)$/.test(colour)
  const outline = s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) > 0 && seen(s.outlineColor)
  const shadow = s.boxShadow.split(/,(?![^(]*\\))/).some((part) => {
    const colour = (part.match(/(rgba?|color|oklab)\\([^)]*\\)/) || ['transparent'])[0]
    const lengths = part.replace(colour, '').trim().split(/\\s+/).map(parseFloat)
    return seen(colour) && lengths.length >= 4 && lengths[3] > 0
  })
  return {
    look: [s.outlineStyle, s.outlineWidth, s.outlineColor, s.boxShadow].join(' '),
    drawn: outline || shadow,
    native: (s.appearance || s.webkitAppearance) !== 'none',
    focused: document.activeElement === arguments[0],
  }`

describe('focus rings and field heights', () => {
  let app
  let driver
  let looks
  const $$ = (css) => driver.findElements(By.css(css))
  const ring = (el) => driver.executeScript(RING, el)
  // A ring may fade in after the focus moved: read once drawn, or as it stands after a while (the
  // assertions then say what it is).
  const ringOnFocus = async (el) => {
    let look
    await waitFor(async () => (look = await ring(el)).focused && look.drawn, { timeout: 3000, what: 'the focus ring' }).catch(() => {})
    return look
  }
  // Moves inside the app, as a user does: a reload would sign the session in again from the start.
  async function go(route, ready) {
    await (await driver.findElement(By.css(`nav a[href="${route}"]`))).click()
    return waitFor(async () => (await $$(ready))[0], { what: `the page ${route}` })
  }

  before(async () => {
    app = await startApp()
    driver = app.driver
    looks = looksHelpers(app)
    await app.open('/')
    await app.signIn()
    await waitFor(async () => (await $$('[data-testid="account-button"]')).length > 0, { what: 'the signed-in user' })
    await waitFor(async () => (await $$('[role="dialog"]')).length === 0, { what: 'the sign-in dialog to close' })
  })
  beforeEach(async () => {
    await app?.closeDialogs()
  })
  after(async () => {
    await app?.close()
  })

  for (const [theme, lang] of [
    ['light', 'English'],
    ['dark', 'English'],
    ['dark', '中文'],
    ['light', '中文'],
  ]) {
    test(`${theme}, ${lang}`, async () => {
      await go('/settings', 'aside nav button')
      await (await $$('aside nav button'))[4].click()
      await looks.chooseTheme(theme)
      await (await looks.button(lang)).click()
      const zh = lang === '中文'

      // The AI generator: Tab from the description reaches each select in turn.
      await go('/create', '[data-testid="create-page"]')
      await (await looks.button(zh ? 'AI 生成' : 'AI Generate')).click()
      const description = await waitFor(async () => (await $$('[data-testid="generate-description"]:enabled'))[0], { what: 'the generation dialog' })
      const selects = await waitFor(async () => {
        const found = await $$('[role="dialog"] select')
        return found.length === 2 && found
      }, { what: 'the two selects' })
      const before = [await ring(selects[0]), await ring(selects[1])]
      await description.click()
      for (const [i, select] of selects.entries()) {
        await driver.actions().sendKeys(Key.TAB).perform()
        const now = await ringOnFocus(select)
        assert.ok(now.focused, `select ${i} takes the focus from the keyboard; it is on ${await driver.executeScript("return document.activeElement.outerHTML.slice(0, 200)")}`)
        assert.ok(!before[i].drawn && now.drawn, `select ${i} draws a ring only when focused (${theme}, ${lang}): ${before[i].look} / ${now.look}`)
        assert.equal(now.native, false, `select ${i} is drawn by the page`)
      }
      const heights = await driver.executeScript('return [...arguments].map((s) => s.getBoundingClientRect().height)', ...selects)
      assert.equal(heights[0], heights[1], `the selects' heights in ${lang}`)
      await looks.shot(`focus-generate-${theme}-${zh ? 'zh' : 'en'}`)
      await driver.actions().sendKeys(Key.ESCAPE).perform()
      await waitFor(async () => (await $$('[data-testid="generate-description"]')).length === 0, { what: 'the dialog to close' })

      // The Discover search field.
      const search = await go('/', 'main input[type="text"]')
      const idle = await ring(search)
      await search.click()
      const focused = await ringOnFocus(search)
      assert.ok(focused.focused, 'the search field takes the focus')
      assert.ok(!idle.drawn && focused.drawn, `the search field draws a ring only when focused (${theme}, ${lang}): ${idle.look} / ${focused.look}`)
      await looks.shot(`focus-search-${theme}-${zh ? 'zh' : 'en'}`)
    })
  }
})
