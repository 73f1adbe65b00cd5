import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, beforeEach, describe, test } from 'node:test'
import { By, Key } from 'selenium-webdriver'
import { APP_URL, FAKE_SERVER, startApp, waitFor } from '../harness.mjs'
import { scrollByKeys } from '../looks.mjs'

const sample = (slug) =>
  JSON.parse(fs.readFileSync(path.resolve(import.meta.dirname, '../../dev/fake-server/data/marketplace-skills.json'), 'utf8')).find((s) => s.slug === slug)

// Signs in on the marketplace with a sample code, browses the public listing,
// previews a hostile SKILL.md and installs a skill into two tools.
describe('marketplace', () => {
  let app
  const $ = (css) => app.driver.findElement(By.css(css))
  const $$ = (css) => app.driver.findElements(By.css(css))
  const byText = (tag, text) => app.driver.findElement(By.xpath(`//${tag}[normalize-space(.)="${text}"]`))
  const mainText = () => app.driver.executeScript('return document.querySelector("main")?.innerText ?? ""')
  const strip = () => app.driver.executeScript('return document.querySelector("[data-testid=marketplace-strip]")?.textContent ?? ""')
  const cardNames = () =>
    app.driver.executeScript('return [...document.querySelectorAll("[data-testid=marketplace-grid] h3")].map((h) => h.textContent.trim())')
  // The welcome toast may lie over the pager for a moment.
  const press = async (text) => app.driver.executeScript('arguments[0].click()', await byText('button', text))
  const type = async (placeholder, text) => {
    const field = await $(`input[placeholder="${placeholder}"]`)
    await field.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE)
    if (text) await field.sendKeys(text)
  }

  before(async () => {
    app = await startApp({ env: { LANG: 'en_US.UTF-8', LANGUAGE: 'en' } })
    for (const dir of ['.claude', '.cursor']) fs.mkdirSync(path.join(app.home, dir))
    await app.open('/marketplace')
  })
  beforeEach(async () => {
    await app?.closeDialogs()
  })
  after(async () => {
    await app?.close()
  })

  test('signs in from the page and lists the first twelve skills', async () => {
    const start = await waitFor(() => byText('button', 'Start sign-in').catch(() => null), { what: 'the sign-in screen' })
    assert.match(await mainText(), /Sign in to explore user-hosted skills/)
    assert.deepEqual(await app.axe(), [])
    await start.click()
    await waitFor(() => app.opened().includes(`${FAKE_SERVER}/web/auth/signin?callback=desktop`), { what: 'the sign-in page to open' })
    const field = await waitFor(async () => (await $$('input[placeholder="XXXXXXXX"]'))[0], { what: 'the code field' })
    await field.sendKeys('ADA12345')
    await (await byText('button', 'Submit')).click()
    await waitFor(async () => (await strip()) === 'Showing 12 of 27 (page 1 / 3)', { what: 'the first page' })
    assert.equal((await cardNames()).length, 12)
    assert.deepEqual(await app.axe(), [])
  })

  test('filters by tag and pages through the listing', async () => {
    await type('Filter by tag', 'layout')
    await waitFor(async () => (await cardNames()).sort().join() === 'Mixed Case,Nested Only', { what: 'the tag filter' })
    assert.equal(await strip(), 'Showing 2 of 2 (page 1 / 1)')
    await type('Filter by tag', '')
    await waitFor(async () => (await strip()) === 'Showing 12 of 27 (page 1 / 3)' && (await cardNames()).length === 12, { what: 'the whole listing' })
    const first = await cardNames()
    await press('Next')
    await waitFor(async () => (await strip()) === 'Showing 12 of 27 (page 2 / 3)', { what: 'page 2' })
    await press('Next')
    await waitFor(async () => (await strip()) === 'Showing 3 of 27 (page 3 / 3)', { what: 'page 3' })
    // The strip follows the page number at once; the cards follow the reply.
    const last = await waitFor(async () => ((names) => names.length === 3 && names)(await cardNames()), { what: 'the cards of page 3' })
    assert.ok(last.every((n) => !first.includes(n)))
  })

  test('previews a hostile SKILL.md without running anything or reaching a command', async () => {
    await type('Search marketplace...', 'hostile')
    await waitFor(async () => (await strip()) === 'Showing 1 of 1 (page 1 / 1)', { what: 'the search' })
    // From here on, record every bridge call and alert the page makes.
    await app.driver.executeScript(`
      window.__calls = []; window.__alerts = [];
      const invoke = window.__VANTOREL__.invoke.bind(window.__VANTOREL__);
      window.__VANTOREL__.invoke = (name, ...rest) => { window.__calls.push(name); return invoke(name, ...rest) };
      window.alert = (m) => { window.__alerts.push(String(m)) };
      performance.clearResourceTimings();`)
    await (await byText('h3', 'Hostile Readme')).click()
    // The whole text, to its last line, drawn (it is parsed off the page and may be drawn in parts).
    await waitFor(
      () => app.driver.executeScript('return /stays a link\\./.test(document.querySelector("[data-testid=marketplace-skill-md]")?.textContent ?? "")'),
      { what: 'the rendered SKILL.md' },
    )
    const report = await app.driver.executeScript(`
      const pane = document.querySelector('[data-testid=marketplace-skill-md]');
      return {
        elements: pane.querySelectorAll('script, iframe, img, object, embed').length,
        links: [...pane.querySelectorAll('a')].map((a) => [a.textContent, a.getAttribute('href')]),
        hostile: window.__vantorelHostile ?? null,
        alerts: window.__alerts,
        calls: window.__calls,
        hosts: [...new Set(performance.getEntriesByType('resource').map((e) => new URL(e.name).origin))],
      }`)
    assert.equal(report.elements, 0)
    assert.deepEqual(report.links, [['Click me', null], ['safe link', 'https://example.com/docs']])
    assert.equal(report.hostile, null)
    assert.deepEqual(report.alerts, [])
    assert.deepEqual(report.calls, [])
    assert.ok(report.hosts.every((h) => h === FAKE_SERVER || h === APP_URL), report.hosts.join(', '))
    // Its code block is wider than the pane: the keys scroll it.
    assert.deepEqual(await scrollByKeys(app, '[data-testid=marketplace-skill-md] .vt-code-block'), { tabIndex: 0, name: 'bash code block' })
    assert.deepEqual(await app.axe(), [])
    await (await $('[data-testid=marketplace-preview] button[aria-label="Close"]')).click()
  })

  test('installs a previewed skill into two tools', async () => {
    await type('Search marketplace...', 'shell')
    await waitFor(async () => (await cardNames()).join() === 'Shell Helper', { what: 'the search' })
    await (await byText('h3', 'Shell Helper')).click()
    await waitFor(async () => /Explains shell one-liners/.test(await app.driver.executeScript('return document.querySelector("[data-testid=marketplace-skill-md]")?.textContent ?? ""')), {
      what: 'the preview',
    })
    const preview = await $('[data-testid=marketplace-preview]')
    for (const name of ['Claude Code', 'Cursor']) await (await preview.findElement(By.xpath(`.//label[.//span[normalize-space(.)="${name}"]]`))).click()
    await (await byText('button', 'Install skill')).click()
    await waitFor(async () => /Installed "Shell Helper" to 2 tools/.test(await app.driver.executeScript('return document.body.textContent')), { what: 'the install toast' })
    const expected = sample('shell-helper').files['3'][0].content
    for (const dir of ['.claude', '.cursor']) {
      const folder = path.join(app.home, dir, 'skills', 'shell-helper')
      assert.deepEqual(fs.readdirSync(folder), ['SKILL.md'])
      assert.equal(fs.readFileSync(path.join(folder, 'SKILL.md'), 'utf8'), expected)
    }
  })

  test('the filter fields show their placeholders whole, in English and in Chinese', async () => {
    // The placeholder's width in the field's font against the room between the field's paddings.
    const fits = () =>
      app.driver.executeScript(`
        return [...document.querySelectorAll('main input[placeholder]')].map((input) => {
          const s = getComputedStyle(input)
          const probe = document.createElement('span')
          probe.style.cssText = 'position: absolute; visibility: hidden; white-space: pre'
          probe.style.font = s.font
          probe.style.letterSpacing = s.letterSpacing
          probe.textContent = input.placeholder
          document.body.append(probe)
          const text = probe.getBoundingClientRect().width
          probe.remove()
          const room = input.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight)
          return { placeholder: input.placeholder, text: Math.ceil(text), room, scroll: input.scrollWidth, client: input.clientWidth }
        })`)
    for (const [language, placeholders] of [
      ['English', ['Search marketplace...', 'Filter by tag']],
      ['中文', ['搜索市场...', '按标签筛选']],
    ]) {
      if (language !== 'English') {
        await (await $('nav a[href="/settings"]')).click()
        await (await waitFor(async () => (await $$('aside nav button'))[4], { what: 'the settings sections' })).click()
        await (await waitFor(async () => (await app.driver.findElements(By.xpath(`//button[normalize-space()="${language}"]`)))[0], { what: 'the language choice' })).click()
        await (await $('nav a[href="/marketplace"]')).click()
      }
      await waitFor(async () => (await $$(`input[placeholder="${placeholders[1]}"]`)).length === 1, { what: `the filters in ${language}` })
      for (const placeholder of placeholders) await type(placeholder, '')
      const fields = await fits()
      assert.deepEqual(fields.map((f) => f.placeholder), placeholders)
      for (const f of fields) assert.ok(f.text <= f.room && f.scroll <= f.client, `"${f.placeholder}" fits its field: ${JSON.stringify(f)}`)
    }
  })
})
