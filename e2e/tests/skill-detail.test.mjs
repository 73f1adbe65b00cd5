import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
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

// The display's pixels in a band `width` px wide around a box [left, top, right, bottom] (screen
// coordinates), outside it: one number per channel.
function pixelsAround([left, top, right, bottom], width) {
  const ppm = execFileSync('import', ['-window', 'root', '-depth', '8', 'ppm:-'], { maxBuffer: 1 << 28 })
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.toString('latin1', 0, 40))
  const [w, h] = [Number(header[1]), Number(header[2])]
  const data = ppm.subarray(header[0].length)
  const out = []
  for (let y = Math.max(0, top - width); y < Math.min(h, bottom + width); y++) {
    for (let x = Math.max(0, left - width); x < Math.min(w, right + width); x++) {
      if (x >= left && x < right && y >= top && y < bottom) continue
      const i = (y * w + x) * 3
      out.push(data[i], data[i + 1], data[i + 2])
    }
  }
  return out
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
  const english = { description: 'Extract text and fill forms', files: 'Files', allTicked: '4/4 selected', none: 'None', install: 'Install' }
  const chinese = { description: '提取 PDF 文本并填写表单', files: '文件', allTicked: '已选 4/4', none: '取消全选', install: '安装' }
  const openDetail = async (name, words = english) => {
    const card = await waitFor(
      async () => (await app.driver.findElements(By.xpath(`//*[@data-testid="favorite-card" and .//h2[normalize-space(.)="${name}"]]`)))[0],
      { what: `the favorite ${name}` },
    )
    await card.findElement(By.css('h2 button')).click()
    await waitFor(async () => (await $$('[data-testid=skill-detail]')).length === 1, { what: 'the dialog' })
    await waitFor(async () => (await text('[data-testid=skill-detail]')).includes(words.description), { what: 'the record' })
    await click(inDialog(`//button[normalize-space(.)="${words.files}"]`))
    await waitFor(async () => (await text('[data-testid=selected-count]')) === words.allTicked, { what: 'the file list' })
  }
  // Ticks exactly these files.
  const tickOnly = async (names, words = english) => {
    await click(inDialog(`//button[normalize-space(.)="${words.none}"]`))
    for (const name of names) await click(inDialog(`//*[@role="checkbox" and @aria-label="${name}"]`))
  }
  // Chooses exactly these tools in the footer's selector.
  const chooseTools = async (names) => {
    for (const label of await app.driver.findElements(By.css('[data-testid=skill-detail] footer label'))) {
      const on = await label.findElement(By.css('input')).isSelected()
      if (names.includes((await label.getText()).trim()) !== on) await click(label)
    }
  }
  const confirmInstall = async (words = english) => {
    await click(inDialog(`//footer//button[normalize-space(.)="${words.install}"]`))
    const confirm = await waitFor(async () => (await $$('[data-testid=install-confirm]'))[0], { what: 'the confirmation' })
    await click(confirm.findElement(By.xpath(`.//button[normalize-space(.)="${words.install}"]`)))
  }
  const install = async () => {
    await confirmInstall()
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

  test('two ticked files without SKILL.md go into the copy Claude Code already has', async () => {
    const folder = path.join(app.home, '.claude', 'skills', 'pdf-tools')
    fs.writeFileSync(path.join(folder, 'SKILL.md'), 'mine')
    for (const dir of ['reference', 'scripts']) fs.rmSync(path.join(folder, dir), { recursive: true })
    await openDetail('PDF Tools')
    await tickOnly(['forms.md', 'extract.py'])
    assert.equal(await text('[data-testid=selected-count]'), '2/4 selected')
    await chooseTools(['Claude Code'])
    await install()
    await app.waitToast('Installed 2 files to 1 tool')
    assert.deepEqual(filesUnder(folder), ['SKILL.md', path.join('reference', 'forms.md'), path.join('scripts', 'extract.py')])
    assert.equal(fs.readFileSync(path.join(folder, 'SKILL.md'), 'utf8'), 'mine')
    for (const f of ['reference/forms.md', 'scripts/extract.py']) assert.equal(fs.readFileSync(path.join(folder, f), 'utf8'), fs.readFileSync(path.join(repo, f), 'utf8'))
  })

  test('Try opens the playground over the dialog, and with no agent set up the setup over both; Escape closes the top one each time', async () => {
    await openDetail('PDF Tools')
    await click(inDialog('//footer//button[normalize-space(.)="Try"]'))
    const titles = () => app.driver.executeScript('return [...document.querySelectorAll("[role=dialog]")].map((d) => d.querySelector("h2")?.textContent)')
    const shown = (expected) => async () => JSON.stringify(await titles()) === JSON.stringify(expected)
    // The playground looks for the agent as it opens; finding none here, it opens the setup over itself.
    const stack = ['PDF Tools', 'Skill Playground', 'Setup Claude Code']
    await waitFor(shown(stack), { what: 'the setup over the playground', timeout: 30000 })
    // Keys reach a dialog once it has taken the focus.
    const focusedInTop = 'const d = document.querySelectorAll("[role=dialog]"); return d.length > 0 && d[d.length - 1].contains(document.activeElement)'
    for (let open = stack.length; open > 0; open--) {
      await waitFor(() => app.driver.executeScript(focusedInTop), { what: `"${stack[open - 1]}" to take the focus` })
      await app.driver.actions().sendKeys(Key.ESCAPE).perform()
      await waitFor(shown(stack.slice(0, open - 1)), { what: `"${stack[open - 1]}" to close` })
    }
  })

  test('the dialog keeps its top edge while its content changes height', async () => {
    const box = () =>
      app.driver.executeScript(
        'const r = document.querySelector("[data-testid=skill-detail]").getBoundingClientRect(); return { top: r.top, bottom: r.bottom, height: r.height, window: innerHeight }',
      )
    await openDetail('PDF Tools')
    const boxes = [await box()]
    // A file previewed, then the overview again: each changes the height.
    await click(inDialog('//button[normalize-space(.)="forms.md"]'))
    const heading = fs.readFileSync(path.join(repo, 'reference/forms.md'), 'utf8').match(/^#+ (.+)$/m)[1]
    await waitFor(async () => (await text('[data-testid=skill-detail]')).includes(heading), { what: 'the previewed text' })
    boxes.push(await box())
    await click(inDialog(`//button[normalize-space(.)="Overview"]`))
    // Whole: the related skills come in after the description.
    const overviewDrawn = 'const d = document.querySelector("[data-testid=skill-detail]"); return d.textContent.includes(arguments[0]) && !d.querySelector(".animate-spin")'
    await waitFor(() => app.driver.executeScript(overviewDrawn, english.description), { what: 'the overview' })
    boxes.push(await box())
    assert.ok(new Set(boxes.map((b) => Math.round(b.height))).size > 1, `the height changes: ${JSON.stringify(boxes)}`)
    assert.deepEqual(new Set(boxes.map((b) => b.top)).size, 1, `the top edge stays: ${JSON.stringify(boxes)}`)
    assert.ok(boxes.every((b) => b.top >= 0 && b.bottom <= b.window), `the dialog stays in the window: ${JSON.stringify(boxes)}`)
  })

  test("its shadow, drawn around the box, looks as the box's own middle shadow", async () => {
    await openDetail('PDF Tools')
    const dialog = 'document.querySelector("[data-testid=skill-detail]")'
    const box = await app.driver.executeScript(
      `const r = ${dialog}.getBoundingClientRect(); return [r.left + screenX, r.top + screenY, r.right + screenX, r.bottom + screenY].map(Math.round)`,
    )
    const around = async (script) => {
      await app.driver.executeAsyncScript(`${script}; requestAnimationFrame(() => requestAnimationFrame(arguments[arguments.length - 1]))`)
      return pixelsAround(box, 16)
    }
    const drawn = await around('')
    const own = await around(`${dialog}.style.boxShadow = 'var(--shadow-middle)'; ${dialog}.querySelector('[data-testid=edge-shadow]').style.display = 'none'`)
    const none = await around(`${dialog}.style.boxShadow = 'none'`)
    // Pixels (not channels) that differ by more than a rounding step.
    const differing = (a, b) => {
      let n = 0
      for (let i = 0; i < a.length; i += 3) if (Math.max(...[0, 1, 2].map((c) => Math.abs(a[i + c] - b[i + c]))) > 1) n++
      return n
    }
    const shadowed = differing(own, none)
    assert.ok(shadowed > 1000, `the box's own shadow shows (${shadowed} pixels)`)
    // The blur may round differently where a band's clip cuts it.
    assert.ok(differing(drawn, own) <= shadowed / 100, `${differing(drawn, own)} of ${shadowed} shadowed pixels differ from the box's own shadow`)
    await app.driver.executeScript(`${dialog}.style.boxShadow = ''; ${dialog}.querySelector('[data-testid=edge-shadow]').style.display = ''`)
  })

  test('in Chinese, a first install without SKILL.md is refused in Chinese and writes nothing', async () => {
    await (await $('nav a[href="/settings"]')).click()
    await (await waitFor(async () => (await $$('aside nav button'))[4], { what: 'the settings sections' })).click()
    await (await waitFor(async () => (await app.driver.findElements(By.xpath('//button[normalize-space()="中文"]')))[0], { what: 'the language choice' })).click()
    await waitFor(async () => (await text('body')).includes('外观'), { what: 'the Chinese interface' })
    await (await $('nav a[href="/favorites"]')).click()

    const cursorSkills = path.join(app.home, '.cursor', 'skills')
    fs.rmSync(path.join(cursorSkills, 'pdf-tools'), { recursive: true })
    await openDetail('PDF Tools', chinese)
    await tickOnly(['forms.md'], chinese)
    await chooseTools(['Cursor'])
    await confirmInstall(chinese)
    await app.waitToast('安装失败，请重试。（必须包含 SKILL.md）')
    assert.deepEqual(fs.readdirSync(cursorSkills), [])
    assert.equal((await $$('[data-testid=skill-detail]')).length, 1)
  })
})
