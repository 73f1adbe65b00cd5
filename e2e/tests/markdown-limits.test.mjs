// SKILL.md files built to freeze or crash previews. The detail shows 20,000 nested quotes as plain
// text and the window stays alive around it; texts the parser is slow on are parsed off the page,
// which keeps answering, and show as plain text with a note once the parse runs out of time. Code
// the highlighter is slow on shows unhighlighted, and large trees are drawn while the page answers.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'
import { By, Key } from 'selenium-webdriver'
import { startApp, waitFor } from '../harness.mjs'
import { COLOUR_HELPERS, looksHelpers } from '../looks.mjs'
import { jsonOfItems, NORMAL_SKILL, scriptOfLines, SLOW_MARKDOWN } from '../../dev/fixtures/markdown-texts.mjs'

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

// The highlighter takes many seconds on this block.
const SLOW_HIGHLIGHT = '# T\n\n```md\n' + '['.repeat(30_000) + '\n```\n'
// Trees under the node budget that take long to draw at once: what to count in the preview, and
// how many there are. A third of the sizes that blocked for a second (the front matter, half):
// their parse stays well inside the parse budget, which counts wall time, with every CPU busy too
// (bench/markdown-preview times the full ones).
const LARGE_TREES = [
  ['1,100 paragraphs', 'paragraphs', 'a\n\n'.repeat(1100), 'p', 1100],
  ['850 fenced code blocks', 'code-blocks', '```js\nvar a=1;\n```\n\n'.repeat(850), 'pre', 850],
  ['front matter of 3,900 lines', 'front-matter', `---\n${Array.from({ length: 3900 }, (_, i) => `k${i}: v`).join('\n')}\n---\n`, 'tr', 3900],
]
const PYTHON_FILE = 'import os\n\n\ndef main():\n    """Prints the home folder."""\n    print(os.environ["HOME"])\n'
// Comments and red tokens (JSON keys), in a file long enough to scroll and in two blocks in a row.
const COMMENTED_JS = Array.from({ length: 80 }, (_, i) => `// step ${i}: keep the items it is meant for\nconst step${i} = { "name": 'step ${i}', done: false }\n`).join('')
const TWO_BLOCKS = '# Code\n\n```js\n// first\nconst a = 1\n```\n```json\n{ "key": "value" }\n```\n'
// Files long enough that their colours once stopped short of the end.
const LONG_FILES = [
  ['long.js', scriptOfLines(1600)],
  ['long.json', jsonOfItems(650)],
]

describe('Markdown previews in the skills explorer', () => {
  let app
  let driver
  const skills = [
    ...SLOW_MARKDOWN.map((_, i) => [`slow-${i}`, SLOW_MARKDOWN[i][1]]),
    ['normal', NORMAL_SKILL],
    ['slow-highlight', SLOW_HIGHLIGHT],
    ...LARGE_TREES.map(([, name, source]) => [name, source]),
  ]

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
    fs.writeFileSync(path.join(app.home, '.claude/skills/normal/tool.py'), PYTHON_FILE)
    fs.writeFileSync(path.join(app.home, '.claude/skills/normal/steps.js'), COMMENTED_JS)
    fs.writeFileSync(path.join(app.home, '.claude/skills/normal/blocks.md'), TWO_BLOCKS)
    for (const [name, text] of LONG_FILES) fs.writeFileSync(path.join(app.home, '.claude/skills/normal', name), text)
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
    // Parsing: nothing shown yet, or the file before still shown, marked busy.
    const pending = () => !!document.querySelector('[data-testid=explorer-preview] :is([data-testid=markdown-pending], [data-testid=markdown][aria-busy=true])')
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
  // Counts the frames the page draws, and the longest time between two of them.
  const FRAMES = `window.__frames = { count: 0, longest: 0, last: performance.now() }
    const tick = () => {
      const now = performance.now()
      window.__frames.longest = Math.max(window.__frames.longest, now - window.__frames.last)
      window.__frames.last = now
      window.__frames.count++
      requestAnimationFrame(tick)
    }
    requestAnimationFrame(tick)`

  test('a code block the highlighter is slow on: the page answers, then shows it unhighlighted', async () => {
    await driver.executeScript(FRAMES)
    const answer = await driver.executeAsyncScript(CLICK_WHILE_PARSING, 'slow-highlight')
    assert.deepEqual(answer, { answered: true, parsing: true })
    const shown = await waitFor(
      () =>
        driver.executeScript(`
          const p = document.querySelector('[data-testid=explorer-preview]')
          const code = p.querySelector('[data-testid=markdown][aria-busy=false] pre code')
          return code && { heading: p.querySelector('h1')?.textContent, code: code.textContent, tokens: p.querySelectorAll('.token').length, frames: window.__frames.count }`),
      { what: 'the preview', timeout: 20000 },
    )
    const { frames, ...seen } = shown
    assert.deepEqual(seen, { heading: 'T', code: '['.repeat(30_000), tokens: 0 })
    // The page goes on drawing frames after the preview, none of them held back for long.
    await waitFor(async () => (await driver.executeScript('return window.__frames.count')) > frames + 30, { what: 'more frames' })
    const longest = await driver.executeScript('return window.__frames.longest')
    assert.ok(longest < 3000, `a frame waited ${Math.round(longest)} ms`)
  })

  // Clicks a skill's SKILL.md; while the preview holds some but not all of its `total` elements
  // `selector`, clicks the "docs" folder each frame and counts the clicks the page answered
  // before the preview was complete.
  const ANSWERED_WHILE_DRAWING = `${FILE_OF}
    const [skill, selector, total, done] = arguments
    const folder = [...document.querySelectorAll('[data-testid=explorer-tree] button')].find((b) => b.textContent.trim() === 'docs')
    const count = () => document.querySelectorAll('[data-testid=explorer-preview] [data-testid=markdown] ' + selector).length
    fileOf(skill).click()
    const start = performance.now()
    let answered = 0
    let clicked = null
    const step = () => {
      const n = count()
      if (n >= total) return done({ answered, complete: true })
      if (n > 0) {
        if (clicked !== null && folder.getAttribute('aria-expanded') !== clicked) answered++
        clicked = folder.getAttribute('aria-expanded')
        folder.click()
      }
      if (performance.now() - start > 60000) {
        return done({ answered, complete: false, drawn: n, plain: !!document.querySelector('[data-testid=explorer-preview] [data-testid=markdown-plain]') })
      }
      requestAnimationFrame(step)
    }
    step()`

  for (const [label, name, , selector, total] of LARGE_TREES) {
    test(`${label}: drawn while the page answers, then shown whole`, async () => {
      // A busy machine draws slowly: the script's own limit, not the driver's, ends the wait.
      await driver.manage().setTimeouts({ script: 90000 })
      let answer
      try {
        answer = await driver.executeAsyncScript(ANSWERED_WHILE_DRAWING, name, selector, total)
      } finally {
        await driver.manage().setTimeouts({ script: 15000 })
      }
      assert.deepEqual(answer, { ...answer, complete: true })
      assert.ok(answer.answered > 0, 'no click was answered while the preview was drawn')
      await waitFor(
        async () => {
          const p = await preview()
          return p.formatted && p.path.endsWith(`${name}/SKILL.md`)
        },
        { what: 'the whole preview' },
      )
      const count = await driver.executeScript(`return document.querySelectorAll('[data-testid=explorer-preview] [data-testid=markdown] ${selector}').length`)
      assert.equal(count, total)
    })
  }

  test('code stays readable in both themes: contrast, line numbers included, focus for the scrolling box, its font, a gap between blocks', async () => {
    const looks = looksHelpers(app)
    const choose = (name) => driver.executeScript(`[...document.querySelectorAll('[data-testid=explorer-tree] button')].find((b) => b.textContent.trim() === arguments[0]).click()`, name)
    for (const theme of ['light', 'dark']) {
      await looks.openAppearance()
      await looks.chooseTheme(theme)
      await app.open('/installed')
      await (await waitFor(async () => (await driver.findElements(By.css('button[data-category="skills"]')))[0], { what: 'the skills' })).click()
      await waitFor(async () => (await driver.findElements(By.xpath('//*[@data-testid="explorer-tree"]//button[normalize-space(.)="steps.js"]'))).length > 0, { what: 'the files' })
      await choose('steps.js')
      const file = await waitFor(
        () =>
          driver.executeScript(`
            const area = document.querySelector('[data-testid=explorer-preview] [data-testid=code-file][aria-busy=false]')
            const box = area?.closest('[role=region]')
            if (!(area && area.querySelector('.token.comment') && box.scrollHeight > box.clientHeight)) return null
            ${COLOUR_HELPERS}
            // axe does not read generated text: the line numbers are measured here.
            const line = area.querySelector('.vt-code-line')
            const numbers = contrast(parse(getComputedStyle(line, '::before').color), behind(line))
            return { box: [box.tabIndex, box.getAttribute('aria-label')], font: getComputedStyle(area).fontFamily, numbers: numbers >= 4.5 || numbers }`),
        { what: 'the scrolling code file' },
      )
      assert.deepEqual(file, { box: [0, 'steps.js'], font: '"IBM Plex Mono", monospace', numbers: true })
      assert.deepEqual(await app.axe('[data-testid=explorer-preview]'), [])
      await choose('blocks.md')
      const gap = await waitFor(
        () =>
          driver.executeScript(`
            const blocks = [...document.querySelectorAll('[data-testid=explorer-preview] [data-testid=markdown][aria-busy=false] .vt-code-block')]
            return blocks.length === 2 && blocks[1].querySelector('.token.property') && blocks[1].getBoundingClientRect().top - blocks[0].getBoundingClientRect().bottom`),
        { what: 'the two blocks' },
      )
      assert.ok(gap >= 4, `the blocks are ${gap} px apart`)
      assert.deepEqual(await app.axe('[data-testid=explorer-preview]'), [])
      await looks.shot(`code-${theme}`)
    }
  })

  test('a file shown as code: numbered lines, highlighted off the page', async () => {
    await driver.executeScript(`[...document.querySelectorAll('[data-testid=explorer-tree] button')].find((b) => b.textContent.trim() === 'tool.py').click()`)
    const lines = await waitFor(
      () =>
        driver.executeScript(`
          const lines = document.querySelectorAll('[data-testid=explorer-preview] [data-testid=code-file][aria-busy=false] .vt-code-line')
          return lines.length ? [...lines].map((l) => l.textContent) : null`),
      { what: 'the highlighted file' },
    )
    assert.deepEqual(lines, PYTHON_FILE.split('\n').slice(0, -1).map((l) => l + '\n'))
    const looks = await driver.executeScript(`
      const area = document.querySelector('[data-testid=code-file]')
      const lines = [...area.querySelectorAll('.vt-code-line')]
      const boxes = lines.map((l) => l.getBoundingClientRect())
      return {
        keyword: area.querySelector('.token.keyword').textContent,
        background: getComputedStyle(area).backgroundColor,
        numbers: lines.map((l) => l.dataset.line),
        // Each line a box of its own, one row high, right under the one before.
        rows: boxes.every((b, i) => Math.abs(b.height - parseFloat(getComputedStyle(lines[i]).lineHeight)) < 1 && (i === 0 || Math.abs(b.top - boxes[i - 1].bottom) < 1)),
        display: getComputedStyle(lines[0]).display,
      }`)
    assert.deepEqual(looks, {
      keyword: 'import',
      background: 'rgb(40, 44, 52)',
      numbers: PYTHON_FILE.split('\n').slice(0, -1).map((_, i) => String(i + 1).padStart(3)),
      rows: true,
      display: 'block',
    })
    assert.deepEqual(await app.axe('[data-testid=explorer-preview]'), [])
    await looksHelpers(app).shot('code-file')
  })

  for (const [name, text] of LONG_FILES) {
    test(`${name} of ${text.split('\n').length - 1} lines is coloured down to its last line, and selecting it all gives its whole text`, async () => {
      await driver.executeScript(`[...document.querySelectorAll('[data-testid=explorer-tree] button')].find((b) => b.textContent.trim() === arguments[0]).click()`, name)
      const lines = await waitFor(
        () =>
          driver.executeScript(`
            const p = document.querySelector('[data-testid=explorer-preview]')
            const area = p.querySelector('[title$="/' + arguments[0] + '"]') && p.querySelector('[data-testid=code-file][aria-busy=false]')
            if (!area) return null
            const lines = [...area.querySelectorAll('.vt-code-line')]
            return {
              count: lines.length,
              last: lines.at(-1).dataset.line,
              lastTokens: [...lines.at(-1).querySelectorAll('.token')].map((t) => t.className),
              // Lines with text and no colour at all.
              plain: lines.filter((l) => l.textContent.trim() !== '' && !l.querySelector('.token')).map((l) => l.dataset.line),
            }`, name),
        { what: `the coloured ${name}` },
      )
      const count = text.split('\n').length - 1
      assert.deepEqual(lines, { ...lines, count, last: String(count), plain: [] })
      assert.ok(lines.lastTokens.length > 0, `the last line has no colour`)
      // The box takes the focus; the keys select all of it, as a copy would take it.
      await driver.executeScript('document.querySelector("[data-testid=explorer-preview] [role=region]").focus()')
      await driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).perform()
      const selected = await driver.executeScript('return getSelection().toString()')
      assert.ok(selected.includes(text.trimEnd()), `the selection holds ${selected.length} characters, not the whole file`)
      assert.deepEqual(await app.axe('[data-testid=explorer-preview]'), [])
    })
  }
})

