// Long lists on the real app against the sample server's generated records: a catalog category
// of 2,000 skills, a search, the public listing and My Skills with 2,000 more of the user's own.
// Only the rows in view are drawn, yet a skill far down is reached by scrolling and by Tab, and
// installs or pulls to disk; a generated skill installs from a search and from the listing too.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'
import { By, Key } from 'selenium-webdriver'
import { FAKE_SERVER, startApp, waitFor } from '../harness.mjs'

const COUNT = 2000
const many = (count) =>
  fetch(`${FAKE_SERVER}/__test/many-records`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ count }) })

// Scrolls the list's scrolling box to a share of its height, as the wheel would.
const SCROLL_TO = `
  const [selector, share] = arguments
  let box = document.querySelector(selector)
  while (box && !/auto|scroll/.test(getComputedStyle(box).overflowY)) box = box.parentElement
  box.scrollTop = (box.scrollHeight - box.clientHeight) * share`

// The focused element's text and whether it lies wholly inside its scrolling box.
const FOCUSED = `
  const el = document.activeElement
  let box = el.parentElement
  while (box && !/auto|scroll/.test(getComputedStyle(box).overflowY)) box = box.parentElement
  const r = el.getBoundingClientRect(), b = box.getBoundingClientRect()
  return { name: el.querySelector('[data-testid="skill-name"]')?.textContent ?? null, text: el.textContent, inView: r.top >= b.top - 1 && r.bottom <= b.bottom + 1 }`

describe('long lists', () => {
  let app
  let driver
  before(async () => {
    app = await startApp()
    driver = app.driver
    fs.mkdirSync(path.join(app.home, '.claude'), { recursive: true })
    await many(COUNT)
    await app.open('/')
  })
  after(async () => {
    await many(0)
    await app?.close()
  })

  const $$ = (css) => driver.findElements(By.css(css))
  const textOf = (el) => el.getAttribute('textContent')
  const drawnNames = async () => Promise.all((await $$('[data-testid="skill-name"]')).map(textOf))
  // Every toast since recordToasts(), so one that came and went between two polls still counts. The
  // action runs behind the list's own look-ups, which take a while on a busy machine.
  const toast = (text) =>
    waitFor(async () => ((await driver.executeScript('return window.__toasts')) ?? []).some((t) => t.includes(text)), { timeout: 60000, what: `the toast "${text}"` })

  test('a skill far down a category of 2,000 is reached by Tab and installs', async () => {
    const testing = await waitFor(async () => (await driver.findElements(By.xpath('//button[normalize-space(.)="Testing"]')))[0], { what: 'the categories' })
    await testing.click()
    await waitFor(async () => (await drawnNames())[0] === 'Bulk Skill 00001', { timeout: 30000, what: 'the long listing' })
    assert.match(await textOf(await driver.findElement(By.css('[data-testid="showing-count"]'))), /^Showing 2,?000 skills$/)
    assert.ok((await drawnNames()).length < 100, 'only the rows in view are drawn')

    // Scrolled near the end, the rows there are drawn.
    await driver.executeScript(SCROLL_TO, '[data-testid="discover-list"]', 0.95)
    await waitFor(async () => (await drawnNames()).includes('Bulk Skill 01900'), { what: 'the rows near the end' })
    assert.deepEqual(await app.axe(), [])

    // Tab from the last drawn row goes on to the rows after it, each scrolled into view.
    const names = await drawnNames()
    const last = Number(names.at(-1).slice(-5))
    assert.ok(last < COUNT, 'the list is not drawn to its end')
    await driver.executeScript(`[...document.querySelectorAll('[data-testid="skill-row"]')].at(-1).focus()`)
    for (let n = last + 1; n <= Math.min(COUNT, last + 6); n++) {
      await driver.actions().sendKeys(Key.TAB).perform() // the row's Install button
      await driver.actions().sendKeys(Key.TAB).perform()
      const focused = await waitFor(async () => {
        const f = await driver.executeScript(FOCUSED)
        return f.name === `Bulk Skill ${String(n).padStart(5, '0')}` && f.inView && f
      }, { what: `row ${n} focused and in view` })
      assert.ok(focused)
    }
    // Shift+Tab goes back the same way.
    await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform()
    const target = Math.min(COUNT, last + 6) - 1
    const name = `Bulk Skill ${String(target).padStart(5, '0')}`
    await waitFor(async () => (await driver.executeScript(FOCUSED)).name === name, { what: `back to row ${target}` })

    // Its Install button, by keyboard, and the dialog's Install.
    await driver.actions().sendKeys(Key.TAB).perform()
    assert.equal((await driver.executeScript(FOCUSED)).text.trim(), 'Install')
    await driver.actions().sendKeys(Key.ENTER).perform()
    const dialog = await waitFor(async () => (await $$('[role="dialog"]'))[0], { what: 'the install dialog' })
    await app.recordToasts()
    await (await dialog.findElement(By.xpath('.//button[normalize-space(.)="Install"]'))).click()
    await toast(`Installed "${name}" to`)
    const catalog = await (await fetch(`${FAKE_SERVER}/api/v1/desktop/catalog?page=1&limit=12`)).json()
    const raw = catalog.skills.find((s) => s.name === name).skill_md_raw
    const file = path.join(app.home, '.claude/skills', `bulk-skill-${String(target).padStart(5, '0')}`, 'SKILL.md')
    await waitFor(() => fs.existsSync(file), { what: file })
    assert.equal(fs.readFileSync(file, 'utf8'), raw)
  })

  // A search's records carry no SKILL.md text: its install reads the text from the skill's detail.
  test('a generated skill found by a search installs', async () => {
    const field = await driver.findElement(By.css('input[aria-label="Search"]'))
    await field.sendKeys('bulk')
    const name = 'Bulk Skill 00002'
    const install = await waitFor(
      async () =>
        (await driver.findElements(By.xpath('//button[normalize-space(.)="View all results on Vantorel"]'))).length === 1 &&
        (await driver.findElements(By.xpath(`//li[.//*[@data-testid="skill-name"][normalize-space(.)="${name}"]]//button[normalize-space(.)="Install"]`)))[0],
      { timeout: 30000, what: 'the search results' },
    )
    await install.click()
    const dialog = await waitFor(async () => (await $$('[role="dialog"]'))[0], { what: 'the install dialog' })
    await app.recordToasts()
    await (await dialog.findElement(By.xpath('.//button[normalize-space(.)="Install"]'))).click()
    await toast(`Installed "${name}" to`)
    const detail = await (await fetch(`${FAKE_SERVER}/api/v1/desktop/skills/bulk-skill-00002`)).json()
    const file = path.join(app.home, '.claude/skills/bulk-skill-00002/SKILL.md')
    await waitFor(() => fs.existsSync(file), { what: file })
    assert.equal(fs.readFileSync(file, 'utf8'), detail.skill.skill_md_raw)
    await field.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE)
    await app.settle()
  })

  test('the last of 2,000 own skills is reached and pulls to disk', async () => {
    await app.signIn()
    const nav = await waitFor(async () => (await $$('nav a[aria-label="My Skills"]'))[0], { timeout: 30000, what: 'the My Skills entry' })
    await nav.click()
    const card = (id) => `[data-testid="my-skill-card"][data-skill-id="${id}"]`
    await waitFor(async () => (await $$(card('us-bulk-00001'))).length === 1, { timeout: 30000, what: 'the long list' })
    assert.ok((await $$('[data-testid="my-skill-card"]')).length < 100, 'only the cards in view are drawn')

    // Cards grow as their statuses land, so the end moves down meanwhile: scrolled there again at each try.
    const toEnd = async () => {
      await driver.executeScript(SCROLL_TO, '[data-testid="my-skill-card"]', 1)
      return (await $$(card('us-bulk-02000'))).length === 1
    }
    await waitFor(toEnd, { what: 'the last card' })
    assert.deepEqual(await app.axe(), [])
    await app.recordToasts()
    await waitFor(async () => {
      await toEnd()
      try {
        await (await driver.findElement(By.xpath('//li[@data-skill-id="us-bulk-02000"]//button[normalize-space(.)="Pull"]'))).click()
        return true
      } catch (e) {
        if (['ElementNotInteractableError', 'ElementClickInterceptedError', 'NoSuchElementError', 'StaleElementReferenceError'].includes(e.name)) return false
        throw e
      }
    }, { what: "the last card's Pull" })
    await toast('Pulled "Bulk Own Skill 02000" successfully')
    const folder = path.join(app.home, '.claude/skills/bulk-own-02000')
    assert.match(fs.readFileSync(path.join(folder, 'SKILL.md'), 'utf8'), /^---\nname: bulk-own-02000\n/)
    assert.equal(JSON.parse(fs.readFileSync(path.join(folder, '.vantorel.json'), 'utf8')).skill_id, 'us-bulk-02000')
  })

  test('a generated entry of the public listing installs from its preview', async () => {
    // By the navigation, as a reload would sign the page out (no keyring keeps the tokens here).
    await (await driver.findElement(By.css('nav a[aria-label="Marketplace"]'))).click()
    const name = 'Bulk Entry 00003'
    const heading = await waitFor(
      async () => (await driver.findElements(By.xpath(`//*[@data-testid="marketplace-grid"]//*[self::h2 or self::h3 or self::h4][normalize-space(.)="${name}"]`)))[0],
      { timeout: 30000, what: 'the long listing' },
    )
    await heading.click()
    const preview = await waitFor(async () => (await $$('[data-testid="marketplace-preview"]'))[0], { what: 'the preview' })
    const skillMd = () => driver.executeScript('return document.querySelector("[data-testid=marketplace-skill-md]")?.textContent ?? ""')
    await waitFor(async () => /Generated listing entry number 3\./.test(await skillMd()), { timeout: 30000, what: 'its SKILL.md' })
    // The install dialog before chose every detected tool; the choice is kept.
    const claude = await preview.findElement(By.xpath('.//label[.//span[normalize-space(.)="Claude Code"]]'))
    if (!(await (await claude.findElement(By.css('input[type=checkbox]'))).isSelected())) await claude.click()
    await app.recordToasts()
    await (await preview.findElement(By.xpath('.//button[normalize-space(.)="Install skill"]'))).click()
    await toast(`Installed "${name}" to`)
    // The folder is named after the entry's slug, "bulk-author/bulk-entry-00003".
    const skills = path.join(app.home, '.claude/skills')
    const folder = await waitFor(() => fs.readdirSync(skills).find((d) => d.endsWith('bulk-entry-00003')), { what: 'its folder' })
    assert.match(fs.readFileSync(path.join(skills, folder, 'SKILL.md'), 'utf8'), /^---\nname: bulk-entry-00003\n[^]*# Bulk Entry 00003\n/)
  })
})
