import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, beforeEach, describe, test } from 'node:test'
import { By } from 'selenium-webdriver'
import { makeHome, startApp, waitFor } from '../harness.mjs'

// A signed-in user has the sample server write a skill, refines it with the edit assistant,
// and installs it from the create page.
describe('AI on the create page', () => {
  let app
  let home
  const $ = (css) => app.driver.findElement(By.css(css))
  const $$ = (css) => app.driver.findElements(By.css(css))
  const button = (text) => app.driver.findElement(By.xpath(`//button[normalize-space(.)="${text}"]`))
  const shown = (text) => app.driver.executeScript('return document.body.textContent.includes(arguments[0])', text)
  const waitShown = (text, timeout = 15000) => waitFor(() => shown(text), { what: `"${text}"`, timeout })
  const editorText = () => app.driver.executeScript('return document.querySelector(".w-md-editor-text-input")?.value ?? null')
  const toasts = () => app.driver.executeScript('return [...document.querySelectorAll("[role=alert]")].map((e) => e.textContent)')
  // The preview is drawn once its Markdown has been parsed off the page, a moment after the text arrived.
  const previewShows = (pattern) =>
    waitFor(
      async () => pattern.test(await app.driver.executeScript('return document.querySelector("[data-testid=generate-preview]")?.textContent ?? ""')),
      { what: `the preview to show ${pattern}` },
    )

  // Opens the generation dialog and has the sample server write a skill from `text`.
  async function generate(text) {
    await (await button('AI Generate')).click()
    const description = await waitFor(async () => (await $$('[data-testid="generate-description"]'))[0], { what: 'the generation dialog' })
    await description.sendKeys(text)
    await (await button('Generate')).click()
    await waitShown('Generation complete')
  }

  before(async () => {
    home = makeHome()
    fs.mkdirSync(path.join(home, '.claude'))
    app = await startApp({ home, env: { LANG: 'en_US.UTF-8', LANGUAGE: 'en' } })
    await app.open('/')
    await app.signIn()
    await waitFor(async () => (await $$('[data-testid="account-button"]')).length > 0, { what: 'the signed-in user menu' })
    await waitFor(async () => (await $$('[role="dialog"]')).length === 0, { what: 'the sign-in dialog to close' })
    for (const close of await $$('button[aria-label="Close notification"]')) await close.click()
    await (await $('nav a[aria-label="Create"]')).click()
    await waitFor(async () => (await editorText()) !== null, { what: 'the editor' })
  })
  beforeEach(async () => {
    await app?.closeDialogs()
  })
  after(async () => {
    await app?.close()
    fs.rmSync(home, { recursive: true, force: true })
  })

  test('generates a skill and applies it to the editor', async () => {
    await (await button('AI Generate')).click()
    const description = await waitFor(async () => (await $$('[data-testid="generate-description"]'))[0], { what: 'the generation dialog' })
    assert.deepEqual(await app.axe(), [])
    await description.sendKeys('Review pull requests carefully')
    await (await button('Generate')).click()
    await waitShown('Generation complete')
    await previewShows(/This skill helps with: Review pull requests carefully/)
    assert.ok(await shown('remaining today'))
    assert.deepEqual(await app.axe(), [])
    await (await button('Apply to Editor')).click()
    await waitFor(async () => /name: review-pull-requests-carefully/.test(await editorText()), { what: 'the generated text in the editor' })
    assert.equal(await (await $('[data-testid="skill-name"]')).getAttribute('value'), 'review-pull-requests-carefully')
  })

  test('a generation whose stream ends without "done" still finishes', async () => {
    await generate('Lint shell scripts [no-done]')
    await (await button('Cancel')).click()
    await waitFor(async () => (await $$('[data-testid="generate-preview"]')).length === 0, { what: 'the dialog to close' })
    assert.match(await editorText(), /name: review-pull-requests-carefully/)
  })

  test('rewrites with quick actions, undoes one, applies the rest', async () => {
    await (await button('AI Edit')).click()
    await waitShown('History (1)')
    assert.deepEqual(await app.axe(), [])
    await (await button('Simplify')).click()
    await waitShown('Edit complete')
    await (await button('Accept Changes')).click()
    await waitShown('History (2)')
    await (await $('button[aria-label="Undo"]')).click()
    await waitShown('History (1)')
    await (await button('Expand')).click()
    await waitShown('Edit complete')
    await (await button('Accept Changes')).click()
    await waitShown('History (2)')
    await (await button('Apply to Editor')).click()
    await waitFor(async () => /<!-- rewritten: Expand this content with more details and examples -->/.test(await editorText()), { what: 'the rewrite in the editor' })
    assert.doesNotMatch(await editorText(), /rewritten: Simplify/)
  })

  test('installs the refined skill into the chosen tool', async () => {
    await (await app.driver.findElement(By.xpath('//aside//label[normalize-space(.)="Claude Code"]'))).click()
    await (await $('[data-testid="primary-save"]')).click()
    await (await waitFor(async () => (await $$('[data-testid="install-confirm"]'))[0], { what: 'the install dialog' })).click()
    await waitFor(async () => (await toasts()).some((t) => t.includes('Skill installed to 1 tool')), { what: 'the install toast' })
    const written = fs.readFileSync(path.join(home, '.claude', 'skills', 'review-pull-requests-carefully', 'SKILL.md'), 'utf8')
    assert.match(written, /^---\nname: review-pull-requests-carefully\n/)
    assert.match(written, /<!-- rewritten: Expand this content with more details and examples -->\n$/)
  })

  test('a generation whose id is a number applies all the same', async () => {
    await generate('Sort imports in Python files [numeric-id]')
    await (await button('Apply to Editor')).click()
    await waitFor(async () => /This skill helps with: Sort imports in Python files/.test(await editorText()), { what: 'the generated text in the editor' })
    assert.equal((await $$('[data-testid="generate-preview"]')).length, 0)
  })
})
