// Fields that had no focus indicator, on the real app in both themes and languages: the AI
// generator's two selects, the skill name field, the editor's toolbar buttons and the Discover
// search field draw the focus ring when the keyboard (or a click, for a text field) puts the focus
// on them, and the two selects are one height. Filled
// buttons and ticked tool chips (white in the dark theme, black in the light one) draw a ring set
// apart from them.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, beforeEach, describe, test } from 'node:test'
import { By, Key } from 'selenium-webdriver'
import { makeHome, startApp, waitFor } from '../harness.mjs'
import { COLOUR_HELPERS, FOCUS_RING, looksHelpers } from '../looks.mjs'

// The ring's colours from the control's edge outwards, each against what it lies on: the layer next
// to the control must stand out from the control's own fill, the outermost one from what is behind
// the control. A ring of the control's own colour, laid straight on it, only makes it look larger.
const RING_CONTRAST = `${COLOUR_HELPERS}
  const el = arguments[0]
  const s = getComputedStyle(el)
  const back = behind(el)
  const fill = over(parse(s.backgroundColor), back)
  const layers = []
  if (s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) > 0 && parse(s.outlineColor)[3] > 0) {
    if (parseFloat(s.outlineOffset) > 0) layers.push(back)
    layers.push(over(parse(s.outlineColor), back))
  } else {
    // Box shadows as the ring utilities draw them: no blur, a spread each, inner ones first.
    const shadows = s.boxShadow === 'none' ? [] : s.boxShadow.split(/,(?![^(]*\\))/).map((part) => {
      const colour = (part.match(/(rgba?|color|oklab)\\([^)]*\\)/) || ['transparent'])[0]
      const lengths = part.replace(colour, '').trim().split(/\\s+/).map(parseFloat)
      return { colour, spread: lengths[3] ?? 0 }
    }).filter((x) => x.spread > 0 && x.colour !== 'transparent')
    shadows.sort((a, b) => a.spread - b.spread)
    for (const x of shadows) layers.push(over(parse(x.colour), back))
  }
  return {
    focused: document.activeElement === el,
    layers: layers.length,
    inner: layers.length ? contrast(layers[0], fill) : 0,
    outer: layers.length ? contrast(layers[layers.length - 1], back) : 0,
    look: [s.backgroundColor, s.outlineStyle, s.outlineWidth, s.outlineColor, s.outlineOffset, s.boxShadow].join(' '),
  }`

describe('focus rings and field heights', () => {
  let app
  let driver
  let looks
  let home
  const $$ = (css) => driver.findElements(By.css(css))
  const ring = (el) => driver.executeScript(FOCUS_RING, el)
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
    // A tool to install into, so the install buttons are enabled.
    home = makeHome()
    fs.mkdirSync(path.join(home, '.claude'))
    app = await startApp({ home })
    driver = app.driver
    looks = looksHelpers(app)
    await app.open('/')
    await looks.signIn()
  })
  beforeEach(async () => {
    await app?.closeDialogs()
  })
  after(async () => {
    await app?.close()
    fs.rmSync(home, { recursive: true, force: true })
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

      // The skill name field.
      const name = await waitFor(async () => (await $$('[data-testid="skill-name"]'))[0], { what: 'the skill name field' })
      const nameIdle = await ring(name)
      await name.click()
      const nameFocused = await ringOnFocus(name)
      assert.ok(!nameIdle.drawn && nameFocused.drawn, `the skill name field draws a ring only when focused (${theme}, ${lang}): ${nameIdle.look} / ${nameFocused.look}`)
      await looks.shot(`focus-name-${theme}-${zh ? 'zh' : 'en'}`)
      // The editor's toolbar, reached from the text area by the keyboard: Escape, then Shift+Tab to
      // its last button, and Shift+Tab again to the one before.
      const area = await waitFor(async () => (await $$('.w-md-editor-text-input'))[0], { what: 'the editor' })
      await area.click()
      await driver.actions().sendKeys(Key.ESCAPE).keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform()
      for (const step of ['last', 'one before']) {
        if (step !== 'last') await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform()
        const tool = await driver.executeScript('return document.activeElement')
        assert.ok(await driver.executeScript('return !!arguments[0].closest(".w-md-editor-toolbar")', tool), `the toolbar's ${step} button has the focus`)
        const look = await ringOnFocus(tool)
        const seen = await driver.executeScript(RING_CONTRAST, tool)
        assert.ok(look.drawn && seen.outer >= 3, `the toolbar's ${step} button draws a ring that stands out (${theme}, ${lang}): ${seen.outer.toFixed(2)}:1, ${seen.look}`)
      }
      await looks.shot(`focus-toolbar-${theme}-${zh ? 'zh' : 'en'}`)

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

  for (const theme of ['light', 'dark']) {
    test(`filled buttons show their ring against the button and the page, ${theme}`, async () => {
      await go('/settings', 'aside nav button')
      await (await $$('aside nav button'))[4].click()
      await looks.chooseTheme(theme)
      await (await looks.button('English')).click()
      await go('/favorites', '[data-testid="favorite-card"]')
      await (await driver.findElement(By.xpath('//*[@data-testid="favorite-card" and .//h2[normalize-space(.)="PDF Tools"]]//h2//button'))).click()
      const detail = '[data-testid="skill-detail"]'
      const chipPath = '//*[@data-testid="skill-detail"]//footer//label[normalize-space(.)="Claude Code"]'
      await waitFor(async () => (await driver.findElements(By.xpath(chipPath))).length > 0, { what: 'the tool chips' })
      // A tool to install into, ticked once: the choice stays for the next theme. The chip's own
      // state decides, and the button is looked up afresh, as the footer may be drawn again meanwhile.
      if (!(await (await driver.findElement(By.xpath(chipPath))).findElement(By.css('input')).isSelected())) {
        await (await driver.findElement(By.xpath(chipPath))).click()
      }
      const install = await waitFor(async () => {
        const [button] = await driver.findElements(By.xpath(`//*[@data-testid="skill-detail"]//footer//button[normalize-space(.)="Install"]`))
        return button && (await button.isEnabled()) && button
      }, { what: 'the Install button to be enabled' })
      const related = await waitFor(async () => (await $$(`${detail} section li button.bg-foreground`))[0], { what: 'a related skill' })
      // The ticked tool chip: its hidden box takes the focus, the chip draws the ring.
      const chip = await driver.findElement(By.xpath('//*[@data-testid="skill-detail"]//footer//label[normalize-space(.)="Claude Code"]'))
      const tick = await chip.findElement(By.css('input'))
      assert.ok(await tick.isSelected(), 'the Claude Code chip is ticked')
      for (const [what, shot, target, drawn] of [
        ['the detail\'s Install', 'install', install, install],
        ['a related skill\'s Install', 'related', related, related],
        ['a ticked tool chip', 'chip', tick, chip],
      ]) {
        // After a Tab the page treats the next focus as a keyboard one too, and draws its ring.
        await driver.actions().sendKeys(Key.TAB).perform()
        await driver.executeScript('arguments[0].focus()', target)
        const seen = await driver.executeScript(RING_CONTRAST, drawn)
        const focused = await driver.executeScript('return document.activeElement === arguments[0]', target)
        assert.ok(focused, `${what} takes the focus; it is on ${await driver.executeScript('return document.activeElement.outerHTML.slice(0, 200)')}`)
        assert.ok(seen.inner >= 3 && seen.outer >= 3, `${what} (${theme}): the ring stands out from it (${seen.inner.toFixed(2)}:1) and the page (${seen.outer.toFixed(2)}:1); ${seen.look}`)
        await app.transitionsEnded()
        await looks.shot(`focus-filled-${theme}-${shot}`)
      }
      await driver.actions().sendKeys(Key.ESCAPE).perform()
      await waitFor(async () => (await $$(detail)).length === 0, { what: 'the detail to close' })
    })
  }
})
