import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'
import { startApp } from '../harness.mjs'

// Hostile messages from the page: the app refuses them with a clear error and keeps answering.
describe('hostile input through the page bridge', () => {
  let app
  before(async () => {
    app = await startApp()
    fs.writeFileSync(path.join(app.home, '.bashrc'), 'rc\n')
    fs.mkdirSync(path.join(app.home, '.claude'), { recursive: true })
    fs.symlinkSync(path.join(app.home, '.bashrc'), path.join(app.home, '.claude', 'lnk'))
    fs.symlinkSync(app.home, path.join(app.home, '.claude', 'home'))
    await app.open('/')
  })
  after(async () => {
    await app?.close()
  })

  test('a message nested 100,000 levels deep is refused and the app survives it', async () => {
    // Posted as raw text, as a hostile page would: the page's own JSON.stringify could not even build it.
    const answer = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const deep = '['.repeat(100000) + ']'.repeat(100000);
      window.webkit.messageHandlers.vantorel
        .postMessage('{"cmd":"check_path_exists","args":{"path":"/","unused":' + deep + '}}')
        .then((v) => done({ ok: v }), (e) => done({ err: String(e && e.message !== undefined ? e.message : e) }));`)
    assert.deepEqual(answer, { err: 'malformed IPC message: the value nests deeper than 128 levels' })
    assert.deepEqual(await app.invoke('check_path_exists', { path: app.home }), { ok: true })
  })

  test('a repeated key in a record argument is refused', async () => {
    const folder = path.join(app.home, '.claude', 'skills', 's')
    fs.mkdirSync(folder, { recursive: true })
    const answer = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.webkit.messageHandlers.vantorel
         .postMessage('{"cmd":"write_sync_meta","args":{"path":' + JSON.stringify(arguments[0]) +
           ',"meta":{"skill_id":"a","skill_id":"b","skill_slug":"s","version":1,"synced_at":"t","platform_url":"u"}}}')
         .then((v) => done({ ok: v }), (e) => done({ err: String(e && e.message !== undefined ? e.message : e) }));`,
      folder,
    )
    assert.deepEqual(answer, { err: 'invalid args `meta` for command `write_sync_meta`: duplicate field `skill_id`' })
    assert.equal(fs.existsSync(path.join(folder, '.vantorel.json')), false)
  })

  test('a file write inside the scope is never carried out of it by a link', async () => {
    const lnk = await app.writeTextFile(path.join(app.home, '.claude', 'lnk'), 'evil')
    assert.ok(lnk.err, 'the write through a link at the name is refused')
    const viaFolder = await app.writeTextFile(path.join(app.home, '.claude', 'home', '.bashrc'), 'evil')
    assert.match(viaFolder.err, /forbidden path/)
    assert.equal(fs.readFileSync(path.join(app.home, '.bashrc'), 'utf8'), 'rc\n')
    // A plain file in the scope is still written.
    const settings = path.join(app.home, '.claude', 'settings.json')
    assert.deepEqual(await app.writeTextFile(settings, '{}'), { ok: null })
    assert.equal(fs.readFileSync(settings, 'utf8'), '{}')
  })

  test('a Uint8Array argument travels compactly and reads as bytes', async () => {
    // Not chosen in a save dialog, so refused, but only after the bytes were read as the `data` argument.
    const target = path.join(app.home, 'export.zip')
    const answer = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__VANTOREL__.invoke('save_export_file', { data: new Uint8Array([1, 2, 3]), savePath: arguments[0] })
         .then((v) => done({ ok: v }), (e) => done({ err: e }));`,
      target,
    )
    assert.deepEqual(answer, { err: `Failed to save export file: ${target} was not chosen in a save dialog` })
    assert.equal(fs.existsSync(target), false)
  })
})
