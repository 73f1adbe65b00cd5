// SKILL.md files built to freeze or crash previews. The detail shows 20,000 nested quotes as plain
// text and the window stays alive around it; texts the parser is slow on are parsed off the page,
// which keeps answering, and show as plain text with a note once the parse runs out of time.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'
import { By } from 'selenium-webdriver'
import { startApp, waitFor } from '../harness.mjs'
import { looksHelpers } from '../looks.mjs'
import { NORMAL_SKILL, SLOW_MARKDOWN } from '../slow-markdown.mjs'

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

describe('Markdown previews in the skills explorer', () => {
  let app
  let driver
  const skills = [...SLOW_MARKDOWN.map((_, i) => [`slow-${i}`, SLOW_MARKDOWN[i][1]]), ['normal', NORMAL_SKILL]]

  before(async () => {
    app = await startApp({ env: { LANG: 'en_US.UTF-8', LANGUAGE: 'en' } })
    driver = app.driver
    for (const [name, text] of skills) {
      fs.mkdirSync(path.join(app.home, '.claude/skills', name), { recursive: true })
      fs.writeFileSync(path.join(app.home, '.claude/skills', name, 'SKILL.md'), text)
    }
    // A folder inside a skill: a click on it only folds or unfolds it.
    fs.mkdirSync(path.join(app.home, '.claude/skills/normal/docs'))
    fs.writeFileSync(path.join(app.home, '.claude/skills/normal/docs/notes.md'), '# Notes\n')
    await app.open('/installed')
    await (await waitFor(async () => (await driver.findElements(By.css('button[data-category="skills"]')))[0], { what: 'the skills' })).click()
    await waitFor(
      async () => (await driver.findElements(By.xpath('//*[@data-testid="explorer-tree"]//button[normalize-space(.)="SKILL.md"]'))).length === skills.length,
      { what: 'the explorer tree' },
    )
  })
  after(async () => {
    await app?.close()
  })

  const preview = () =>
    driver.executeScript(`
      const p = document.querySelector('[data-testid=explorer-preview]')
      return { pending: !!p.querySelector('[data-testid=markdown-pending]'), plain: p.querySelector('[data-testid=markdown-plain]')?.textContent ?? null,
        formatted: !!p.querySelector('[data-testid=markdown][aria-busy=false]'), path: p.querySelector('[title]')?.title ?? '' }`)

  // The SKILL.md row of a skill, in the page.
  const FILE_OF = `const fileOf = (skill) => {
    const rows = [...document.querySelectorAll('[data-testid=explorer-tree] button')]
    return rows.slice(rows.findIndex((b) => b.textContent.trim() === skill) + 1).find((b) => b.textContent.trim() === 'SKILL.md')
  }`

  // Clicks a skill's SKILL.md; once its parse has started, clicks the "docs" folder row (which
  // folds or unfolds it) and answers whether the page took that click while the parse still ran.
  const CLICK_WHILE_PARSING = `${FILE_OF}
    const [skill, done] = arguments
    const folder = [...document.querySelectorAll('[data-testid=explorer-tree] button')].find((b) => b.textContent.trim() === 'docs')
    const before = folder.getAttribute('aria-expanded')
    const pending = () => !!document.querySelector('[data-testid=explorer-preview] [data-testid=markdown-pending]')
    fileOf(skill).click()
    const start = performance.now()
    const waitParse = () => {
      if (pending()) {
        folder.click()
        requestAnimationFrame(() => requestAnimationFrame(() => done({ answered: folder.getAttribute('aria-expanded') !== before, parsing: pending() })))
      } else if (performance.now() - start > 5000) done({ answered: false, parsing: false })
      else requestAnimationFrame(waitParse)
    }
    waitParse()`

  for (const [i, [name, source]] of SLOW_MARKDOWN.entries()) {
    test(`${name}: the page answers while it is parsed, then shows it plain with the note`, async () => {
      const answer = await driver.executeAsyncScript(CLICK_WHILE_PARSING, `slow-${i}`)
      assert.deepEqual(answer, { answered: true, parsing: true })
      const note = 'This preview could not be shown as formatted text; here is the plain text.'
      // Read once drawn to its length, should the text be drawn in parts.
      const shown = await waitFor(
        async () => {
          const p = await preview()
          return p.path.endsWith(`slow-${i}/SKILL.md`) && p.plain !== null && p.plain.length >= note.length + source.length && p
        },
        { what: 'the plain text', timeout: 20000 },
      )
      assert.equal(shown.plain, note + source)
    })
  }

  test('a new file ends a parse that is still running', async () => {
    await driver.executeScript(`${FILE_OF}; fileOf('slow-0').click()`)
    await waitFor(async () => (await preview()).pending, { what: 'the parse to start' })
    await driver.executeScript(`${FILE_OF}; fileOf('normal').click()`)
    await waitFor(async () => (await preview()).formatted, { what: 'the normal file formatted' })
  })

  test('front matter shows as a key/value table, the rest formatted, in both themes', async () => {
    const looks = looksHelpers(app)
    for (const theme of ['light', 'dark']) {
      await looks.openAppearance()
      await looks.chooseTheme(theme)
      await app.open('/installed')
      await (await waitFor(async () => (await driver.findElements(By.css('button[data-category="skills"]')))[0], { what: 'the skills' })).click()
      const file = await waitFor(
        async () => (await driver.findElements(By.xpath('//*[@data-testid="explorer-tree"]//button[normalize-space(.)="normal"]/following::button[normalize-space(.)="SKILL.md"][1]')))[0],
        { what: 'the normal SKILL.md' },
      )
      await file.click()
      // Read once the text is drawn to its end (the last section's quote), whether drawn at once or in parts.
      const { table, heading } = await waitFor(
        () =>
          driver.executeScript(`
            const preview = document.querySelector('[data-testid=explorer-preview]')
            const quotes = preview.querySelectorAll('[data-testid=markdown][aria-busy=false] blockquote')
            if (quotes.length < 9) return null
            const rows = preview.querySelectorAll('[data-testid=front-matter] tr')
            return { table: [...rows].map((r) => [r.querySelector('th').textContent, r.querySelector('td').textContent]), heading: preview.querySelector('h1')?.textContent }`),
        { what: 'the whole file formatted' },
      )
      assert.deepEqual(table.map(([k]) => k), ['name', 'description', 'author', 'category'])
      assert.equal(table[0][1], 'code-review')
      assert.equal(heading, 'Code review')
      assert.equal(await driver.executeScript('return document.querySelectorAll("[data-testid=explorer-preview] hr").length'), 0)
      assert.deepEqual(await app.axe('[data-testid=explorer-preview]'), [])
      await looks.shot(`front-matter-${theme}`)
    }
  })
})
