// The first preview of a session: the app readies the previews' worker and the grammars most code
// blocks name while it is idle after start-up, before any preview is opened.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'
import { By } from 'selenium-webdriver'
import { startApp, waitFor } from '../harness.mjs'
import { SCRIPTED_SKILL } from '../../dev/fixtures/markdown-texts.mjs'

describe('the first preview of a session', () => {
  let app
  let driver
  before(async () => {
    app = await startApp({ env: { LANG: 'en_US.UTF-8', LANGUAGE: 'en' } })
    driver = app.driver
    fs.mkdirSync(path.join(app.home, '.claude/skills/scripts'), { recursive: true })
    fs.writeFileSync(path.join(app.home, '.claude/skills/scripts/SKILL.md'), SCRIPTED_SKILL)
  })
  after(async () => {
    await app?.close()
  })

  const readied = () => driver.executeScript('return performance.getEntriesByName("vantorel:previews-warm").length')

  test('finds the worker and its grammars readied while the app was idle, and shows python, js and json coloured', async () => {
    // Discover shows no preview until a skill's detail opens.
    await app.open('/')
    await waitFor(async () => (await readied()) === 1, { what: 'the previews readied with no preview opened', timeout: 30000 })
    assert.equal(await driver.executeScript('return document.querySelectorAll("[data-testid=skill-detail], [data-testid=markdown]").length'), 0)

    await driver.findElement(By.css('nav a[aria-label="Skills Manager"]')).click()
    await (await waitFor(async () => (await driver.findElements(By.css('button[data-category="skills"]')))[0], { what: 'the skills' })).click()
    const file = await waitFor(async () => (await driver.findElements(By.xpath('//*[@data-testid="explorer-tree"]//button[normalize-space(.)="SKILL.md"]')))[0], {
      what: 'the explorer tree',
    })
    await file.click()
    const coloured = () =>
      driver.executeScript(`
        const body = document.querySelector('[data-testid=explorer-preview] [data-testid=markdown][aria-busy=false]')
        return body && ['python', 'js', 'json'].map((language) => [language, body.querySelectorAll('code.language-' + language + ' .token').length > 0])`)
    await waitFor(async () => (await coloured())?.every(([, tokens]) => tokens), { what: 'the preview coloured' })
    // The sample was parsed once: the preview did not start the warm-up again.
    assert.equal(await readied(), 1)
  })

  // The web view evaluates a module worker's script again when a chunk loaded later imports from
  // it; the grammars' chunks import the bundler's helpers, so a worker whose script held them
  // would answer from a second, cold copy of the parser once they load.
  test('the preview worker answers a request sent as it starts, and runs its script once while the grammars load', async () => {
    const answer = await driver.executeAsyncScript(
      `const [text, done] = arguments
      const fail = (e) => done({ error: String(e) })
      // The worker's address, as the page's chunks name it.
      const entry = [...document.scripts].find((s) => /\\/assets\\/index-/.test(s.src)).src
      fetch(entry).then((r) => r.text()).then(async (source) => {
        for (const chunk of new Set(source.match(/assets\\/[\\w-]+\\.js/g))) {
          const url = /\\/assets\\/worker-[\\w-]+\\.js/.exec(await (await fetch('/' + chunk)).text())?.[0]
          if (!url) continue
          // Asked at once, as the page asks: the request waits for the parser to load.
          const worker = new Worker(url, { type: 'module' })
          worker.postMessage({ id: 1, text, gfm: true })
          let ready = 0
          worker.onerror = fail
          worker.onmessage = ({ data }) => {
            if (data.type === 'ready') ready++
            if (data.type === 'parsed') {
              worker.terminate()
              done({ ready, tokens: JSON.stringify(data.outcome).split('"token"').length - 1 })
            }
          }
          return
        }
        fail('no chunk names the preview worker')
      }, fail)`,
      SCRIPTED_SKILL,
    )
    assert.equal(answer.error, undefined)
    assert.ok(answer.tokens > 0, 'the text came back highlighted')
    assert.equal(answer.ready, 1)
  })
})
