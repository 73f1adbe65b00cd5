import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'
import { By } from 'selenium-webdriver'
import { startApp, waitFor } from '../harness.mjs'

// The app's visible windows: the main one and its message boxes share the title.
const windows = () =>
  execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Vantorel Desktop$'], { encoding: 'utf8' })
    .split('\n')
    .filter(Boolean)

// Answers a native file dialog the way a user would: focus it, type a path, press Enter.
function answerDialog(title, typed, { location = false } = {}) {
  const id = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--name', `^${title}$`], {
    encoding: 'utf8',
    timeout: 10000,
  }).split('\n')[0]
  execFileSync('xdotool', ['windowfocus', '--sync', id])
  if (location) execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+l'])
  execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+a'])
  execFileSync('xdotool', ['type', '--delay', '5', typed])
  execFileSync('xdotool', ['key', 'Return'])
}

describe('file dialogs', () => {
  let app
  before(async () => {
    app = await startApp()
    await app.open('/')
  })
  after(async () => {
    await app?.close()
  })

  // Starts a bridge call whose answer lands in window.__answers[key].
  const start = (key, name, args) =>
    app.driver.executeScript(
      `window.__answers = window.__answers || {};
       window.__VANTOREL__.invoke(arguments[1], arguments[2]).then(
         (v) => { window.__answers[arguments[0]] = { ok: v } },
         (e) => { window.__answers[arguments[0]] = { err: e } });`,
      key,
      name,
      args,
    )
  const answer = (key) =>
    waitFor(() => app.driver.executeScript('return (window.__answers || {})[arguments[0]]', key), {
      what: `the answer of ${key}`,
    })
  const write = (file, text) => app.writeTextFile(file, text)

  test('a path chosen in the save dialog may be written, its neighbours may not', async () => {
    const folder = path.join(app.home, 'exports')
    fs.mkdirSync(folder)
    const chosen = path.join(folder, 'skills.json')
    assert.match((await write(chosen, 'early')).err, /forbidden path/)

    await start('save', 'plugin:dialog|save', {
      options: { defaultPath: 'skills.json', filters: [{ name: 'JSON', extensions: ['json'] }] },
    })
    answerDialog('Save File', chosen)
    assert.deepEqual(await answer('save'), { ok: chosen })

    assert.deepEqual(await write(chosen, '{"skills":[]}'), { ok: null })
    assert.equal(fs.readFileSync(chosen, 'utf8'), '{"skills":[]}')
    assert.match((await write(path.join(folder, 'other.json'), 'x')).err, /forbidden path/)
  })

  test('a cancelled dialog answers null', async () => {
    await start('cancel', 'plugin:dialog|open', { options: { directory: true, multiple: false, title: 'Pick one' } })
    const id = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--name', '^Pick one$'], {
      encoding: 'utf8',
      timeout: 10000,
    }).split('\n')[0]
    execFileSync('xdotool', ['windowfocus', '--sync', id])
    execFileSync('xdotool', ['key', 'Escape'])
    assert.deepEqual(await answer('cancel'), { ok: null })
  })

  test('a folder chosen in the open dialog joins the file scope', async () => {
    const project = path.join(app.home, 'project')
    fs.mkdirSync(project)
    await start('folder', 'plugin:dialog|open', { options: { directory: true, multiple: false, title: 'Choose project' } })
    answerDialog('Choose project', project + '/', { location: true })
    assert.deepEqual(await answer('folder'), { ok: project })
    assert.deepEqual(await write(path.join(project, 'notes', '..', 'README.md'), 'hi'), { ok: null })
    assert.equal(fs.readFileSync(path.join(project, 'README.md'), 'utf8'), 'hi')
  })

  test('confirm answers the button the user chose', async () => {
    const main = windows()
    for (const [i, key, expected] of [[1, 'Escape', false], [2, 'Return', true]]) {
      await app.driver.executeScript(
        'window.confirm("Remove the skill?").then((v) => { (window.__answers = window.__answers || {})["confirm" + arguments[0]] = { ok: v } })',
        i,
      )
      const box = await waitFor(() => windows().find((w) => !main.includes(w)), { what: 'the message box' })
      execFileSync('xdotool', ['windowfocus', '--sync', box])
      execFileSync('xdotool', ['key', key])
      assert.deepEqual(await answer(`confirm${i}`), { ok: expected }, key)
      // The answer may reach the page before the window system has taken the box away.
      await waitFor(() => windows().length === main.length, { what: 'the message box to close' })
    }
  })

  test('while a question is open the window takes no click: a second click opens no second box', async () => {
    const main = windows()
    assert.equal(main.length, 1)
    // A button that asks, as the skills manager's Delete does, clicked with the real pointer.
    const [x, y] = await app.driver.executeScript(`
      const b = document.createElement('button')
      b.textContent = 'Delete'
      b.style.cssText = 'position:fixed;left:300px;top:300px;width:120px;height:40px;z-index:99999'
      window.__asked = 0
      window.__deleteAnswers = []
      b.onclick = () => { const n = ++window.__asked; window.confirm('Delete the skill?').then((v) => window.__deleteAnswers.push([n, v])) }
      document.body.append(b)
      const r = b.getBoundingClientRect()
      return [r.x + r.width / 2, r.y + r.height / 2]`)
    const geometry = Object.fromEntries(
      execFileSync('xdotool', ['getwindowgeometry', '--shell', main[0]], { encoding: 'utf8' })
        .split('\n')
        .filter(Boolean)
        .map((l) => l.split('=')),
    )
    const click = () =>
      execFileSync('xdotool', ['mousemove', '--sync', String(Number(geometry.X) + Math.round(x)), String(Number(geometry.Y) + Math.round(y)), 'click', '1'])
    click()
    const box = await waitFor(() => windows().find((w) => !main.includes(w)), { what: 'the question' })
    assert.equal(await app.driver.executeScript('return window.__asked'), 1)
    click()
    // The automation's click does not pass the window system's grab: the page gets it, but the
    // question it asks is answered "no" at once and no second box opens.
    await app.driver.findElement(By.css('button[style*="99999"]')).click()
    const answers = () => app.driver.executeScript('return window.__deleteAnswers')
    await waitFor(async () => (await answers()).length === 1, { what: 'the second question to be refused' })
    assert.equal(windows().length, 2)
    execFileSync('xdotool', ['windowfocus', '--sync', box])
    execFileSync('xdotool', ['key', 'Return'])
    await waitFor(async () => (await answers()).length === 2, { what: 'the answer' })
    // The pointer's second click, made before the answer, went to the question's grab, not the page.
    assert.deepEqual(await answers(), [
      [2, false],
      [1, true],
    ])
    await waitFor(() => windows().length === 1, { what: 'the question to close' })
    await app.driver.executeScript('document.querySelector("button[style*=\'99999\']").remove()')
  })

  test('alert is not waited for', async () => {
    const returned = await app.driver.executeScript('return window.alert("Saved") === undefined')
    assert.equal(returned, true)
  })
})
