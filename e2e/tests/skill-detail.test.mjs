import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, beforeEach, describe, test } from 'node:test'
import { By, Key } from 'selenium-webdriver'
import { startApp, waitFor } from '../harness.mjs'

// The sample repository folder of the favorite "PDF Tools": text files in folders and one PNG.
const repo = path.resolve(import.meta.dirname, '../../dev/fake-server/data/github/vantorel-samples/skills/main/skills/pdf-tools')

function filesUnder(dir, rel = '') {
  return fs
    .readdirSync(path.join(dir, rel), { withFileTypes: true })
    .flatMap((e) => (e.isDirectory() ? filesUnder(dir, path.join(rel, e.name)) : [path.join(rel, e.name)]))
    .sort()
}

// Opens a favorite's detail, browses its files with previews and installs
// ticked files into two tools.
describe('skill detail dialog', () => {
  let app
  const $ = (css) => app.driver.findElement(By.css(css))
  const $$ = (css) => app.driver.findElements(By.css(css))
  const inDialog = (xpath) => app.driver.findElement(By.xpath(`//*[@data-testid="skill-detail"]${xpath}`))
  // Scripted clicks: a toast may lie over the dialog's footer for a moment.
  const click = async (el) => app.driver.executeScript('arguments[0].click()', await el)
  const text = (css) => app.driver.executeScript('return document.querySelector(arguments[0])?.textContent ?? ""', css)
  const openDetail = async (name) => {
    const card = await waitFor(
      async () => (await app.driver.findElements(By.xpath(`//*[@data-testid="favorite-card" and .//h2[normalize-space(.)="${name}"]]`)))[0],
      { what: `the favorite ${name}` },
    )
    await card.findElement(By.css('h2 button')).click()
    await waitFor(async () => (await $$('[data-testid=skill-detail]')).length === 1, { what: 'the dialog' })
    await waitFor(async () => /Extract text and fill forms/.test(await text('[data-testid=skill-detail]')), { what: 'the record' })
    await click(inDialog('//button[normalize-space(.)="Files"]'))
    await waitFor(async () => (await text('[data-testid=selected-count]')) === '4/4 selected', { what: 'the file list' })
  }
  const install = async () => {
    await click(inDialog('//footer//button[normalize-space(.)="Install"]'))
    const confirm = await waitFor(async () => (await $$('[data-testid=install-confirm]'))[0], { what: 'the confirmation' })
    await click(confirm.findElement(By.xpath('.//button[normalize-space(.)="Install"]')))
    await waitFor(async () => (await $$('[data-testid=skill-detail]')).length === 0, { what: 'the dialog to close' })
  }

  before(async () => {
    app = await startApp({ env: { LANG: 'en_US.UTF-8', LANGUAGE: 'en' } })
    for (const dir of ['.claude', '.cursor']) fs.mkdirSync(path.join(app.home, dir))
    await app.open('/')
    await app.recordToasts()
    await app.signIn()
    // Through the sidebar: a reload would lose a session kept in memory only.
    await (await waitFor(async () => (await $$('nav a[aria-label="Favorites"]'))[0], { what: 'the favorites entry' })).click()
  })
  beforeEach(async () => {
    await app?.closeDialogs()
  })
  after(async () => {
    await app?.close()
  })

  test('previews files and installs two ticked files into two tools', async () => {
    await openDetail('PDF Tools')
    await click(inDialog('//button[normalize-space(.)="forms.md"]'))
    await waitFor(async () => (await text('[data-testid=preview-path]')) === 'reference/forms.md', { what: 'the preview' })
    const heading = fs.readFileSync(path.join(repo, 'reference/forms.md'), 'utf8').match(/^#+ (.+)$/m)[1]
    await waitFor(async () => (await text('[data-testid=skill-detail]')).includes(heading), { what: 'the previewed text' })
    assert.deepEqual(await app.axe(), [])

    await click(inDialog('//button[normalize-space(.)="None"]'))
    await click(inDialog('//*[@role="checkbox" and @aria-label="SKILL.md"]'))
    await click(inDialog('//*[@role="checkbox" and @aria-label="extract.py"]'))
    assert.equal(await text('[data-testid=selected-count]'), '2/4 selected')
    for (const name of ['Claude Code', 'Cursor']) await click(inDialog(`//footer//label[normalize-space(.)="${name}"]`))
    await install()
    await app.waitToast('Installed 2 files to 2 tools')

    for (const dir of ['.claude', '.cursor']) {
      const folder = path.join(app.home, dir, 'skills', 'pdf-tools')
      assert.deepEqual(filesUnder(folder), ['SKILL.md', path.join('scripts', 'extract.py')], dir)
      for (const f of ['SKILL.md', 'scripts/extract.py']) assert.equal(fs.readFileSync(path.join(folder, f), 'utf8'), fs.readFileSync(path.join(repo, f), 'utf8'))
    }
  })

  test('a binary file among the ticked ones is left out and named', async () => {
    await openDetail('PDF Tools')
    await install()
    await app.waitToast('Installed 3 files to 2 tools; 1 file left out: assets/logo.png')
    for (const dir of ['.claude', '.cursor']) {
      const folder = path.join(app.home, dir, 'skills', 'pdf-tools')
      assert.deepEqual(filesUnder(folder), ['SKILL.md', path.join('reference', 'forms.md'), path.join('scripts', 'extract.py')], dir)
    }
  })

  test('Try opens the playground over the dialog; Escape closes the playground, then the dialog', async () => {
    await openDetail('PDF Tools')
    await click(inDialog('//footer//button[normalize-space(.)="Try"]'))
    const dialogs = () => app.driver.executeScript('return document.querySelectorAll("[role=dialog]").length')
    await waitFor(async () => (await dialogs()) === 2, { what: 'the playground' })
    // Keys reach the playground once it has taken the focus.
    const focusedInTop = 'const d = document.querySelectorAll("[role=dialog]"); return d.length > 0 && d[d.length - 1].contains(document.activeElement)'
    await waitFor(() => app.driver.executeScript(focusedInTop), { what: 'the playground to take the focus' })
    await app.driver.actions().sendKeys(Key.ESCAPE).perform()
    await waitFor(async () => (await dialogs()) === 1, { what: 'the playground to close' })
    assert.equal((await $$('[data-testid=skill-detail]')).length, 1)
    await app.driver.actions().sendKeys(Key.ESCAPE).perform()
    await waitFor(async () => (await dialogs()) === 0, { what: 'the dialog to close' })
  })
})
