import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, beforeEach, describe, test } from 'node:test'
import { By, Key } from 'selenium-webdriver'
import { strToU8, zipSync } from '../../frontend/node_modules/fflate/esm/index.mjs'
import { FAKE_SERVER, makeHome, startApp, waitFor } from '../harness.mjs'
import { PUNCTUATED_BLOCKS, longLines, ordinarySkill } from '../../dev/fixtures/markdown-texts.mjs'

const PNG = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0xff, 0xfe, 0x80, 0x00])

// A new user on the create page: writes a two-file skill and installs it into a project, imports a
// package from a ZIP archive, and uploads it to the sample server, which is then read back.
describe('create page', () => {
  let app
  let home
  let project
  const $ = (css) => app.driver.findElement(By.css(css))
  const $$ = (css) => app.driver.findElements(By.css(css))
  const byText = (tag, text) => app.driver.findElement(By.xpath(`//${tag}[normalize-space(.)="${text}"]`))
  const toasts = () => app.driver.executeScript('return [...document.querySelectorAll("[role=alert]")].map((e) => e.textContent)')
  const waitToast = (text) => waitFor(async () => (await toasts()).some((t) => t.includes(text)), { what: `the toast "${text}"`, timeout: 15000 })
  const fileRows = () => app.driver.executeScript('return [...document.querySelectorAll("[data-testid=file-list] li")].map((li) => li.textContent)')

  // What the file chooser hands the page: one picked file on the hidden input.
  const pickZip = (archive, name) =>
    app.driver.executeScript(
      `const input = document.querySelector('[data-testid="zip-input"]');
       const transfer = new DataTransfer();
       transfer.items.add(new File([new Uint8Array(arguments[0])], arguments[1], { type: 'application/zip' }));
       input.files = transfer.files;
       input.dispatchEvent(new Event('change', { bubbles: true }));`,
      Array.from(archive),
      name,
    )

  async function typeInEditor(text) {
    const area = await waitFor(async () => (await $$('.w-md-editor-text-input'))[0], { what: 'the Markdown editor' })
    await area.click()
    await area.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE)
    // Line breaks as the Enter key, as a person types them.
    await area.sendKeys(...text.split('\n').flatMap((line, i) => (i ? [Key.ENTER, line] : [line])).filter(Boolean))
  }

  before(async () => {
    home = makeHome()
    fs.mkdirSync(path.join(home, '.claude'))
    fs.mkdirSync(path.join(home, '.cursor'))
    project = path.join(home, 'proj')
    fs.mkdirSync(project)
    app = await startApp({ home, env: { LANG: 'en_US.UTF-8', LANGUAGE: 'en' } })
    await app.open('/')
    // Chosen earlier: both tools, installed into the project folder.
    await app.storeAndReload(
      'vantorel-desktop-storage',
      JSON.stringify({ state: { selectedToolIds: ['claude', 'cursor'], installTarget: 'project', projectPath: project, theme: 'light' }, version: 0 }),
    )
    await waitFor(async () => (await $$('nav a[aria-label="Create"]')).length > 0, { what: 'the sidebar' })
    await (await $('nav a[aria-label="Create"]')).click()
    await waitFor(async () => (await $$('[data-testid="create-page"]')).length > 0, { what: 'the create page' })
  })
  beforeEach(async () => {
    await app?.closeDialogs()
  })
  after(async () => {
    await app?.close()
    fs.rmSync(home, { recursive: true, force: true })
  })

  test('writes a two-file skill and installs it into the project for both tools', async () => {
    await waitFor(async () => /Package size: 0\.0 MB \/ 30 MB/.test(await (await $('[data-testid="package-size"]')).getText()), { what: 'the size footer' })
    assert.deepEqual(await app.axe(), [])

    await (await $('[data-testid="skill-name"]')).sendKeys('Review Helper')
    await typeInEditor('# Review Helper\n\nSee docs/usage.md.\n')
    await (await byText('button', 'Add')).click()
    const pathField = await waitFor(async () => (await $$('#create-path-input'))[0], { what: 'the path dialog' })
    assert.deepEqual(await app.axe(), [])
    await pathField.sendKeys('docs/usage.md', Key.ENTER)
    await waitFor(async () => (await fileRows()).includes('docs/usage.md'), { what: 'the new file' })
    await typeInEditor('Run the review on every pull request.\n')

    await (await $('[data-testid="primary-save"]')).click()
    await waitFor(async () => (await $$('[data-testid="install-confirm"]')).length > 0, { what: 'the install dialog' })
    assert.equal(await app.driver.executeScript('return document.querySelector("[data-testid=project-path]").textContent'), project)
    assert.deepEqual(await app.axe(), [])
    await (await $('[data-testid="install-confirm"]')).click()
    await waitToast('Skill installed to 2 tools')

    for (const tool of ['.claude', '.cursor']) {
      const folder = path.join(project, tool, 'skills', 'review-helper')
      assert.equal(fs.readFileSync(path.join(folder, 'SKILL.md'), 'utf8'), '# Review Helper\n\nSee docs/usage.md.\n')
      assert.equal(fs.readFileSync(path.join(folder, 'docs', 'usage.md'), 'utf8'), 'Run the review on every pull request.\n')
    }
    assert.equal(fs.existsSync(path.join(home, '.claude', 'skills', 'review-helper')), false)
  })

  test('imports a package from a ZIP archive', async () => {
    const archive = zipSync({
      'pdf-kit/SKILL.md': strToU8('# PDF Kit\n\nWorks with PDF files.\n'),
      'pdf-kit/assets/logo.png': PNG,
      '__MACOSX/pdf-kit/._SKILL.md': strToU8('x'),
    })
    await pickZip(archive, 'pdf-kit.zip')
    await waitToast('Imported Claude zip package')
    assert.deepEqual(await fileRows(), ['SKILL.md', 'assets/logo.png'])
    assert.match(await (await $('[data-testid="file-list"]')).findElement(By.xpath('..')).getText(), /Imported 1 binary file\. It can be exported/)
    assert.equal(await (await $('[data-testid="skill-name"]')).getAttribute('value'), 'Review Helper')
  })

  test('uploads the package to the sample server as a public skill', async () => {
    await app.signIn()
    await waitFor(async () => (await $$('[data-testid="account-button"]')).length > 0, { what: 'the signed-in user menu' })
    await waitFor(async () => (await $$('[role="dialog"]')).length === 0, { what: 'the sign-in dialog to close' })
    // A notice about the session may lie over the side panel: closed as a person would.
    for (const close of await $$('button[aria-label="Close notification"]')) await close.click()

    await (await byText('button', 'Cloud')).click()
    await (await $('textarea[placeholder="Brief description of your skill..."]')).sendKeys('Reads and writes PDF files')
    await (await $('input[placeholder="react, typescript, testing"]')).sendKeys('pdf, documents')
    await (await $('button[aria-labelledby="create-visibility-label create-visibility-value"]')).click()
    await (await app.driver.findElement(By.xpath('//*[@role="option"][.//*[normalize-space(.)="Public"]]'))).click()
    assert.deepEqual(await app.axe(), [])
    await (await $('[data-testid="primary-save"]')).click()
    await waitToast('Skill published as Public')
    await waitFor(async () => (await fileRows()).join() === 'SKILL.md', { what: 'the page reset' })

    const seen = await (await fetch(`${FAKE_SERVER}/__test/user-skills`)).json()
    const skill = seen.skills.find((s) => s.name === 'Review Helper')
    assert.ok(skill, 'the skill reached the server')
    assert.deepEqual(skill.tags, ['pdf', 'documents'])
    assert.equal(skill.visibility, 'public')
    assert.equal(skill.publishedVersion, 1)
    const version = skill.versions['1']
    assert.equal(version.changeSummary, 'Initial upload')
    assert.deepEqual(
      version.files.find((f) => f.filepath === 'SKILL.md'),
      { filepath: 'SKILL.md', content: '# PDF Kit\n\nWorks with PDF files.\n' },
    )
    const [storagePath, upload] = Object.entries(seen.uploads).find(([p]) => p.startsWith(`user-skills/${skill.id}/`) && p.endsWith('/assets/logo.png'))
    assert.ok(storagePath)
    assert.deepEqual([...Buffer.from(upload.base64, 'base64')], [...PNG])
    assert.equal(upload.contentType, 'application/octet-stream')
  })

  test('a save whose upload or file registration is never answered fails saying which and why; the next press saves', async () => {
    const hold = (how) => fetch(`${FAKE_SERVER}/__test/held-replies`, { method: 'POST', body: JSON.stringify(how) })
    const toastLike = (pattern, timeout) =>
      waitFor(async () => (await toasts()).some((t) => pattern.test(t)), { timeout, what: `a toast like ${pattern}` })
    // A binary file goes through a signed upload.
    await pickZip(zipSync({ 'held/SKILL.md': strToU8('# Held\n'), 'held/assets/logo.png': PNG }), 'held.zip')
    await waitFor(async () => (await fileRows()).join() === 'SKILL.md,assets/logo.png', { what: 'the imported files' })
    const save = await $('[data-testid="primary-save"]')
    // The button's text as written, not as its style shows it.
    const label = () => save.getAttribute('textContent')
    const saveEnds = () => waitFor(async () => (await save.isEnabled()) && (await label()) === 'Upload to Cloud', { what: 'the save to end' })
    for (const [how, words] of [
      [{ storage: 'silent' }, 'Failed to upload skill'],
      [{ files: 'silent' }, 'Failed to upload files'],
    ]) {
      await hold(how)
      const name = await $('[data-testid="skill-name"]')
      await name.clear()
      await name.sendKeys('Held Skill')
      await save.click()
      await waitFor(async () => (await label()) === 'Uploading...', { what: 'the upload to start' })
      await toastLike(new RegExp(`^${words}: Nothing moved to or from the server for \\d+ s$`), 60000)
      await saveEnds()
      assert.deepEqual(await fileRows(), ['SKILL.md', 'assets/logo.png'], 'the package stays for another try')
    }

    // Past the stall time, but the reply keeps coming: the save goes through.
    await hold({ files: 'trickle' })
    await save.click()
    await toastLike(/^Skill (published as \w+|saved as draft)$/, 60000)
    await waitFor(async () => (await fileRows()).join() === 'SKILL.md', { what: 'the page reset' })
    assert.deepEqual((await toasts()).filter((t) => /^[A-Za-z]*Error:/.test(t)), [])
  })

  test('a signed upload that the server reads slowly, for longer than the stall time, is saved', async () => {
    const hold = (how) => fetch(`${FAKE_SERVER}/__test/held-replies`, { method: 'POST', body: JSON.stringify(how) })
    // 20 MB of zeros, small as an archive, read at 1 MB a second: 20 s, twice the test build's stall
    // time, so the bytes going out must keep it alive, whatever the sockets hold.
    const SIZE = 20 * 1024 * 1024
    await pickZip(zipSync({ 'slow/SKILL.md': strToU8('# Slow\n'), 'slow/data.bin': new Uint8Array(SIZE) }), 'slow.zip')
    await waitFor(async () => (await fileRows()).join() === 'SKILL.md,data.bin', { what: 'the imported files' })
    await hold({ storageReadPace: 1024 * 1024 })
    await (await $('[data-testid="skill-name"]')).sendKeys('Slow Skill')
    const started = Date.now()
    await (await $('[data-testid="primary-save"]')).click()
    await waitFor(async () => (await toasts()).some((t) => /^Skill (published as \w+|saved as draft)$/.test(t)), { timeout: 90000, what: 'the save' })
    assert.ok(Date.now() - started > 20000, 'the upload took twice the stall time')
    const seen = await (await fetch(`${FAKE_SERVER}/__test/user-skills`)).json()
    const [, upload] = Object.entries(seen.uploads).find(([p]) => p.endsWith('/data.bin'))
    assert.equal(Buffer.from(upload.base64, 'base64').length, SIZE)
  })

  test('a ZIP whose skill file is a lower-case skill.md installs it as SKILL.md', async () => {
    await (await byText('button', 'Local')).click()
    const archive = zipSync({
      'notes-kit/skill.md': strToU8('# Notes Kit\n'),
      // A colon inside a name is kept, as the install keeps it.
      'notes-kit/notes/12:30.md': strToU8('Lunch.\n'),
    })
    await pickZip(archive, 'notes-kit.zip')
    await waitToast('Imported Claude zip package')
    assert.deepEqual(await fileRows(), ['skill.md', 'notes/12:30.md'])
    await (await $('[data-testid="skill-name"]')).sendKeys('Notes Kit')
    await (await $('[data-testid="primary-save"]')).click()
    await (await waitFor(async () => (await $$('[data-testid="install-confirm"]'))[0], { what: 'the install dialog' })).click()
    await waitToast('Skill installed to 2 tools')

    for (const tool of ['.claude', '.cursor']) {
      const folder = path.join(project, tool, 'skills', 'notes-kit')
      assert.deepEqual(fs.readdirSync(folder).sort(), ['SKILL.md', 'notes'])
      assert.equal(fs.readFileSync(path.join(folder, 'SKILL.md'), 'utf8'), '# Notes Kit\n')
      assert.equal(fs.readFileSync(path.join(folder, 'notes', '12:30.md'), 'utf8'), 'Lunch.\n')
    }
  })

  // The editor kept every Tab: Tab, Shift+Tab, Ctrl+Tab and Escape then Tab all typed four spaces,
  // and only the mouse got out of it.
  test('in the editor Tab indents, Shift+Tab takes a level away and never types, and after Escape Tab and Shift+Tab leave it', async () => {
    const { driver } = app
    await pasteIntoEditor('    - item\nhello world')
    const area = await $('.w-md-editor-text-input')
    await area.click()
    const caret = (at) => driver.executeScript('arguments[0].setSelectionRange(arguments[1], arguments[1])', area, at)
    const state = () => driver.executeScript('const a = arguments[0]; return [a.value, a.selectionStart, document.activeElement === a]', area)
    const press = (...modifiers) => {
      const actions = driver.actions()
      for (const m of modifiers) actions.keyDown(m)
      actions.sendKeys(Key.TAB)
      for (const m of modifiers.reverse()) actions.keyUp(m)
      return actions.perform()
    }
    // What the focus is on, against the text area: "after" or "before" it in the page, or "it".
    const focusIs = () =>
      driver.executeScript(`const a = arguments[0], f = document.activeElement
        if (f === a) return 'it'
        if (!f || f === document.body) return 'nothing'
        return (a.compareDocumentPosition(f) & Node.DOCUMENT_POSITION_FOLLOWING ? 'after ' : 'before ') + (f.closest('.w-md-editor-toolbar') ? 'in the toolbar' : f.tagName)`, area)

    await caret(16)
    await press(Key.SHIFT)
    assert.deepEqual(await state(), ['    - item\nhello world', 16, true], 'Shift+Tab inside "hello world"')
    await press(Key.CONTROL)
    assert.deepEqual(await state(), ['    - item\nhello world', 16, true], 'Ctrl+Tab')
    await caret(6)
    await press(Key.SHIFT)
    await waitFor(async () => (await state())[0] === '- item\nhello world', { what: 'the first line one level out' })
    assert.deepEqual(await state(), ['- item\nhello world', 2, true])
    await caret(0)
    await press()
    await waitFor(async () => (await state())[0] === '    - item\nhello world', { what: 'the first line indented' })

    await driver.actions().sendKeys(Key.ESCAPE).perform()
    await press()
    assert.match(await focusIs(), /^after /, 'Escape, then Tab')
    await press(Key.SHIFT)
    assert.equal(await focusIs(), 'it', 'Shift+Tab from there comes back')
    await driver.actions().sendKeys(Key.ESCAPE).perform()
    await press(Key.SHIFT)
    assert.equal(await focusIs(), 'before in the toolbar', 'Escape, then Shift+Tab')
    assert.equal((await state())[0], '    - item\nhello world', 'nothing typed on the way')

    const described = await driver.executeScript(
      `return arguments[0].getAttribute('aria-describedby').split(' ').map((id) => document.getElementById(id).textContent).join(' ')`,
      area,
    )
    assert.equal(described, 'Tab indents, Shift+Tab removes indentation. To leave the editor, press Escape, then Tab or Shift+Tab.')
    await pasteIntoEditor('')
  })

  // Sets the editor's text as a paste does.
  const pasteIntoEditor = (text) =>
    app.driver.executeScript(
      `const area = document.querySelector('.w-md-editor-text-input')
       Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, arguments[0])
       area.dispatchEvent(new Event('input', { bubbles: true }))`,
      text,
    )

  // Per line of the text from line `from` (all lines by default): where the layer draws its first
  // character and its end, against where the text area lays out that line (its padding, line
  // height, and the width of the line's text in the area's own font).
  const lineOffsets = (from = 0) =>
    app.driver.executeScript(
      `const from = arguments[0]
      const area = document.querySelector('.w-md-editor-text-input')
      const layer = document.querySelector(".w-md-editor-text-pre")
      const style = getComputedStyle(area)
      const box = area.getBoundingClientRect()
      const top = box.top + parseFloat(style.paddingTop) - area.scrollTop, left = box.left + parseFloat(style.paddingLeft) - area.scrollLeft
      const lineHeight = parseFloat(style.lineHeight)
      const context = document.createElement('canvas').getContext('2d')
      context.font = style.fontWeight + ' ' + style.fontSize + ' ' + style.fontFamily
      // The layer's text nodes, so that a character's offset in the text finds its node.
      const walker = document.createTreeWalker(layer, NodeFilter.SHOW_TEXT)
      const nodes = []
      for (let at = 0, node; (node = walker.nextNode()); at += node.data.length) nodes.push([at, node])
      const rectAt = (offset, end) => {
        const [at, node] = nodes.findLast(([at]) => at <= offset)
        const range = document.createRange()
        range.setStart(node, offset - at)
        range.setEnd(node, offset - at + 1)
        // A character at a node's start can also report the end of the line before: its own box is the last.
        const rects = range.getClientRects()
        const r = rects[rects.length - 1]
        return end ? r.right : r
      }
      const out = []
      let offset = 0
      for (const [i, line] of area.value.split('\\n').entries()) {
        // From the first character that is not a space: a space's own box may sit anywhere.
        const col = line.search(/\\S/)
        if (col >= 0 && i >= from) {
          const first = rectAt(offset + col)
          const parent = nodes.findLast(([at]) => at <= offset + col)[1].parentElement
          const font = getComputedStyle(parent)
          out.push({ line, midOff: first.top + first.height / 2 - (top + (i + 0.5) * lineHeight), leftOff: first.left - (left + context.measureText(line.slice(0, col)).width),
            font: [font.fontFamily, font.fontSize, font.lineHeight, font.fontWeight].join(' / '),
            endOff: rectAt(offset + line.length - 1, true) - (left + context.measureText(line).width),
            inCode: !!parent.closest('.code-block') })
        }
        offset += line.length + 1
      }
      return out`,
      from,
    )

  // Code blocks were drawn in another font and box than the text area's, so the caret and the
  // selection fell beside the characters they were on.
  test("the coloured code lies on the text area's lines: each line's first and last character where the area puts them", async () => {
    const text = [
      '# Tools',
      '',
      '```python',
      'import os',
      'def main():',
      '    """Prints the home folder."""',
      '    print(os.environ["HOME"])',
      'main()',
      '```',
      '',
      'Then run:',
      '',
      '```bash',
      'npm test -- --changed',
      'echo "done" && exit 0',
      '```',
      '',
      '```html',
      '<a href="x" class=\'y\'><b>t</b><!-- c --></a>',
      '```',
      '',
      'The end.',
    ].join('\n')
    await pasteIntoEditor(text)
    await waitFor(
      () => app.driver.executeScript('return !!document.querySelector(".w-md-editor-text-pre .token.code-block.language-python") && !!document.querySelector(".w-md-editor-text-pre .token.code-block.language-bash") && !!document.querySelector(".w-md-editor-text-pre .token.code-block.language-html .token.tag")'),
      { what: 'the coloured code blocks' },
    )
    const lines = await lineOffsets()
    assert.equal(lines.filter((l) => l.inCode).length, 8)
    const areaFont = await app.driver.executeScript(`const s = getComputedStyle(document.querySelector('.w-md-editor-text-input'))
      return [s.fontFamily, s.fontSize, s.lineHeight, s.fontWeight].join(' / ')`)
    for (const l of lines) {
      assert.equal(l.font, areaFont, JSON.stringify(l.line))
      for (const key of ['midOff', 'leftOff', 'endOff']) assert.ok(Math.abs(l[key]) <= 1, `${JSON.stringify(l.line)}: ${key} ${l[key]}`)
    }
  })

  // A long text was laid out whole in the colour layer in the frame it was pasted in.
  test('a pasted 100 KB skill shows in the text area at once, then coloured on the same lines down to its end', async () => {
    // Its lines cut at 30 characters, so that each is one line in the text area and can be found by its number.
    const text = ordinarySkill(100_000, Infinity).replace(/[^\n]{30}(?=[^\n])/g, '$&\n')
    // The frame of the paste: the layer is still being drawn, hidden, and the text area shows the text.
    const pasted = await app.driver.executeScript(
      `const area = document.querySelector('.w-md-editor-text-input')
       Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, arguments[0])
       area.dispatchEvent(new Event('input', { bubbles: true }))
       const layer = document.querySelector('[data-testid=editor-colours]')
       return { pending: layer.hasAttribute('data-pending'), layer: getComputedStyle(layer.parentElement).opacity, area: getComputedStyle(area).webkitTextFillColor }`,
      text,
    )
    assert.deepEqual(pasted, { pending: true, layer: '0', area: await app.driver.executeScript('return getComputedStyle(document.querySelector(".w-md-editor-text-input")).color') })
    const lastTitle = text.match(/^#+ .*$/gm).at(-1)
    await waitFor(
      () => app.driver.executeScript('const l = document.querySelector("[data-testid=editor-colours]"); return !l.hasAttribute("data-pending") && [...l.querySelectorAll(".token.title")].at(-1)?.textContent === arguments[0]', lastTitle),
      { what: 'the whole text drawn, coloured to its last heading', timeout: 30000 },
    )
    assert.equal(await app.driver.executeScript('return getComputedStyle(document.querySelector("[data-testid=editor-colours]").parentElement).opacity'), '1')
    // The text area scrolls itself, as high as the view; the editor's box around it never scrolls.
    // (The layer follows at the scroll's event, sent in the next frame before it is painted.)
    const scrolled = await app.driver.executeAsyncScript(`const done = arguments[arguments.length - 1]
      const area = document.querySelector('.w-md-editor-text-input')
      area.scrollTop = area.scrollHeight
      const box = document.querySelector('.w-md-editor-area')
      requestAnimationFrame(() => done({ area: area.scrollTop > 0, box: box.scrollHeight <= box.clientHeight }))`)
    assert.deepEqual(scrolled, { area: true, box: true })
    const lines = await lineOffsets(text.split('\n').length - 40)
    assert.ok(lines.length > 20)
    for (const l of lines) for (const key of ['midOff', 'leftOff', 'endOff']) assert.ok(Math.abs(l[key]) <= 1, `${JSON.stringify(l.line)}: ${key} ${l[key]}`)
    await pasteIntoEditor('')
  })

  // A key in a block of long lines of punctuation drew the whole block anew, hundreds of token
  // nodes a line: the page froze for half a second after each key.
  test('a key in a block of long punctuated lines draws anew only the line it is in', async () => {
    // Six of the fixture's lines of markup: coloured well inside the worker's budget on a busy machine.
    const line = PUNCTUATED_BLOCKS[0][1].split('\n')[3]
    const text = `# Markup\n\n\`\`\`markup\n${`${line}\n`.repeat(6)}\`\`\`\n\n## After\n`
    const layer = '[data-testid=editor-colours]'
    await pasteIntoEditor(text)
    // Coloured down to its last line: the count of its tags settles.
    const tags = () => app.driver.executeScript(`return document.querySelectorAll('${layer} .token.tag').length`)
    let seen = []
    await waitFor(
      async () => {
        seen = [...seen, await tags()].slice(-3)
        return seen.length === 3 && seen[0] > 6 * 100 && seen.every((n) => n === seen[0])
      },
      { what: 'the block coloured to its last line', timeout: 30000, interval: 300 },
    )
    await waitFor(async () => (await app.driver.executeScript(`return document.querySelector('${layer}').textContent`)) === `${text}\n`, { what: 'the whole text drawn' })

    // Marks every piece drawn, and counts the token nodes drawn from now on.
    await app.driver.executeScript(`const layer = document.querySelector('${layer}')
      for (const p of layer.querySelectorAll('.vt-editor-block')) p.dataset.before = ''
      window.__drawn = 0
      window.__watch = new MutationObserver((records) => {
        for (const r of records) for (const n of r.addedNodes) if (n.nodeType === 1) window.__drawn += n.getElementsByTagName('span').length
      })
      window.__watch.observe(layer, { subtree: true, childList: true })`)
    const at = text.indexOf(line) + 2 * (line.length + 1) + 5
    const area = await $('.w-md-editor-text-input')
    await app.driver.executeScript('arguments[0].focus(); arguments[0].setSelectionRange(arguments[1], arguments[1])', area, at)
    await area.sendKeys('x')
    const typed = `${line.slice(0, 5)}x${line.slice(5)}`
    await waitFor(
      () =>
        app.driver.executeScript(
          `const piece = [...document.querySelectorAll('${layer} .vt-editor-block')].find((p) => p.textContent.includes(arguments[0]))
          return !!piece && piece.querySelectorAll('.token.tag').length > 100`,
          typed,
        ),
      { what: 'the typed line coloured', timeout: 30000 },
    )
    const after = await app.driver.executeScript(`window.__watch.disconnect()
      const pieces = [...document.querySelectorAll('${layer} .vt-editor-block')]
      const redrawn = pieces.filter((p) => !('before' in p.dataset))
      return { redrawn: redrawn.map((p) => p.textContent), drawn: window.__drawn, lineTokens: redrawn[0]?.getElementsByTagName('span').length,
        text: document.querySelector('${layer}').textContent }`)
    assert.deepEqual(after.redrawn.map((t) => ({ lines: t.split('\n').length - 1, typed: t === `${typed}\n` })), [{ lines: 1, typed: true }])
    assert.ok(after.drawn <= 2 * after.lineTokens, `${after.drawn} token nodes drawn for a line of ${after.lineTokens}`)
    assert.equal(after.text, `${text.slice(0, at)}x${text.slice(at)}\n`)
    await pasteIntoEditor('')
  })

  // Colouring a long paragraph of quotes, or a few long lines of CSS, took seconds at every key,
  // the window frozen.
  test('a block whose colouring takes seconds stays plain while the rest is coloured; the page answers, and the text is installed', async () => {
    // Lines of "a,": seconds for the scss grammar, on any machine.
    const text = `# Styles\n\n${longLines('scss', 'a,', 15)}\n${'> a\nb\n'.repeat(4000)}\n## After\n`
    await pickZip(zipSync({ 'quotes-kit/SKILL.md': strToU8(text) }), 'quotes-kit.zip')
    await waitToast('Imported Claude zip package')
    const titles = () => app.driver.executeScript('return [...document.querySelectorAll("[data-testid=editor-colours] .token.title")].map((e) => e.textContent)')
    await waitFor(async () => (await titles()).length === 3, { what: 'the headings coloured', timeout: 30000 })
    assert.deepEqual(await titles(), ['# Styles', '# T', '## After'])
    assert.equal(await app.driver.executeScript('return document.querySelectorAll("[data-testid=editor-colours] .token.code-block").length'), 0)
    assert.equal(await app.driver.executeScript('return document.querySelector("[data-testid=editor-colours]").textContent'), `${text}\n`)
    assert.deepEqual(await app.axe(), [])

    // The caret at the end of the text, then a key typed there.
    const area = await $('.w-md-editor-text-input')
    await area.click()
    await app.driver.executeScript('arguments[0].setSelectionRange(arguments[0].value.length, arguments[0].value.length)', area)
    await area.sendKeys('Z')
    const typed = () => app.driver.executeScript('return arguments[0].value', area)
    await waitFor(async () => (await typed()) === `${text}Z`, { what: 'the typed key in the editor' })
    const name = await $('[data-testid="skill-name"]')
    await name.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE)
    await name.sendKeys('Quotes Kit')
    await waitFor(async () => (await name.getAttribute('value')) === 'Quotes Kit', { what: 'the skill name' })

    await (await $('[data-testid="primary-save"]')).click()
    await (await waitFor(async () => (await $$('[data-testid="install-confirm"]'))[0], { what: 'the install dialog' })).click()
    await waitToast('Skill installed to 2 tools')
    for (const tool of ['.claude', '.cursor']) {
      assert.equal(fs.readFileSync(path.join(project, tool, 'skills', 'quotes-kit', 'SKILL.md'), 'utf8'), `${text}Z`)
    }
  })
})
