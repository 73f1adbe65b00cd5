import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, beforeEach, describe, test } from 'node:test'
import { By } from 'selenium-webdriver'
import { FAKE_SERVER, makeHome, startApp, waitFor } from '../harness.mjs'

// The pro account's skills on dev/fake-server (data/user-skill-seeds.json): "Release Notes" at v2.
const V1_SKILL = '---\nname: Release Notes\ndescription: Writes release notes from merged changes\n---\n# Release Notes\n\nList the merged changes.\n'
const V2_SKILL = V1_SKILL + 'Group them by kind: features, fixes, other.\n'
const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0xff, 0x00])

// Answers the native save dialog the way a user would: focus it, type a path, press Enter.
function answerSaveDialog(typed) {
  const id = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--name', '^Save File$'], {
    encoding: 'utf8',
    timeout: 10000,
  }).split('\n')[0]
  execFileSync('xdotool', ['windowfocus', '--sync', id])
  execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+a'])
  execFileSync('xdotool', ['type', '--delay', '5', typed])
  execFileSync('xdotool', ['key', 'Return'])
}

describe('my skills: two-way sync with the server', () => {
  let app
  let home
  const $ = (css) => app.driver.findElement(By.css(css))
  const $$ = (css) => app.driver.findElements(By.css(css))
  const folder = () => path.join(home, '.claude', 'skills', 'release-notes')
  const card = () => $('[data-testid=my-skill-card][data-skill-id="us-ada/release-notes"]')
  const cardText = () =>
    app.driver.executeScript('return document.querySelector(\'[data-testid=my-skill-card][data-skill-id="us-ada/release-notes"]\')?.textContent ?? ""')
  const statusOf = () =>
    app.driver.executeScript('return document.querySelector(\'[data-skill-id="us-ada/release-notes"] [data-testid=sync-status]\')?.dataset.status ?? null')
  const waitStatus = (status) => waitFor(async () => (await statusOf()) === status, { timeout: 15000, what: `the status ${status}` })
  const press = async (title) => (await card()).findElement(By.css(`button[title="${title}"]`)).click()
  const meta = () => JSON.parse(fs.readFileSync(path.join(folder(), '.vantorel.json'), 'utf8'))
  // The host answers confirm with its own message box: a second window of the app.
  const mainWindows = () =>
    execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Vantorel Desktop$'], { encoding: 'utf8' }).split('\n').filter(Boolean)
  const answerConfirm = async (known, key) => {
    const box = await waitFor(() => mainWindows().find((w) => !known.includes(w)), { what: 'the message box' })
    execFileSync('xdotool', ['windowfocus', '--sync', box])
    execFileSync('xdotool', ['key', key])
  }
  const refresh = async () => {
    await (await $('main header button')).click()
    await waitFor(async () => (await (await $('main header button')).isEnabled()), { what: 'the reload' })
  }

  before(async () => {
    home = makeHome()
    fs.mkdirSync(path.join(home, '.claude'))
    app = await startApp({ home, env: { LANG: 'en_US.UTF-8', LANGUAGE: 'en' } })
    await app.open('/')
    await app.recordToasts()
  })
  beforeEach(async () => {
    await app?.closeDialogs()
  })
  after(async () => {
    await app?.close()
    fs.rmSync(home, { recursive: true, force: true })
  })

  test('signs in and pulls a skill into the first tool', async () => {
    await app.signIn()
    const nav = await waitFor(async () => (await $$('nav a[aria-label="My Skills"]'))[0], { what: 'the My Skills entry' })
    await nav.click()
    await waitFor(async () => (await $$('[data-testid=my-skill-card]')).length === 2, { what: 'the skill cards' })
    await waitStatus('not_synced')
    assert.deepEqual(await app.axe(), [])

    await press('Pull')
    await app.waitToast('Pulled "Release Notes" successfully')
    assert.equal(fs.readFileSync(path.join(folder(), 'SKILL.md'), 'utf8'), V2_SKILL)
    assert.equal(fs.readFileSync(path.join(folder(), 'templates', 'notes.md'), 'utf8'), '## Features\n\n## Fixes\n\n## Other\n')
    assert.deepEqual({ ...meta(), synced_at: 'x' }, {
      skill_id: 'us-ada/release-notes',
      skill_slug: 'release-notes',
      version: 2,
      synced_at: 'x',
      platform_url: `${process.env.VANTOREL_FAKE_PORT ? `http://127.0.0.1:${process.env.VANTOREL_FAKE_PORT}` : 'http://127.0.0.1:47831'}/skills/release-notes`,
    })
    await waitStatus('in_sync')
    assert.equal(await (await card()).findElement(By.css('button[title="Push"]')).isEnabled(), false)
  })

  test('a local edit shows as local changes, and a push makes it the next version', async () => {
    fs.appendFileSync(path.join(folder(), 'SKILL.md'), 'Link each change.\n')
    fs.mkdirSync(path.join(folder(), 'assets'))
    fs.writeFileSync(path.join(folder(), 'assets', 'logo.png'), PNG)
    // A name the sync passes over is not named, whatever it holds.
    fs.writeFileSync(path.join(folder(), 'Thumbs.db'), PNG)
    await refresh()
    await waitStatus('local_changes')
    await waitFor(async () => /~1 Modified/.test(await cardText()), { what: 'the change line' })
    assert.equal(await (await card()).findElement(By.css('[data-testid=unsynced-files]')).getText(), 'Not synced (not text): assets/logo.png')

    await press('Push')
    await app.waitToast('Pushed "Release Notes" successfully')
    await waitFor(async () => /v3/.test(await (await (await card()).findElement(By.css('[data-testid=current-version]'))).getText()), { what: 'v3 listed' })
    await waitStatus('in_sync')
    assert.equal(meta().version, 3)
  })

  test('the history shows the pushed version and compares it with the one before', async () => {
    await (await (await card()).findElement(By.css('button[aria-label="History"]'))).click()
    const dialog = await waitFor(async () => (await $$('[data-testid=version-history] [data-testid=history-entry]')).length === 3 && $('[data-testid=version-history]'), {
      what: 'the history',
    })
    assert.equal(await (await $('[data-testid=history-count]')).getText(), '3 versions · Current: v3')
    const newest = await dialog.findElement(By.css('[data-testid=history-entry][data-version="3"]'))
    assert.match(await newest.getText(), /Current[\s\S]*desktop[\s\S]*Desktop sync/)
    assert.deepEqual(await app.axe(), [])

    await (await newest.findElement(By.css('button[aria-label="Compare with previous"]'))).click()
    await waitFor(async () => (await $$('[data-testid=version-diff] [data-testid=diff-change]')).length === 1, { what: 'the diff' })
    assert.match(await (await $('[data-testid=diff-summary]')).getText(), /0 Added\s*1 Modified\s*0 Deleted/)
    const box = () =>
      app.driver.executeScript(`const r = document.querySelector("[data-testid=version-diff]").getBoundingClientRect()
        return { top: r.top, bottom: r.bottom, row: document.querySelector("[data-testid=diff-change] button").getBoundingClientRect().top, window: innerHeight }`)
    const closed = await box()
    await (await $('[data-testid=diff-change] button')).click()
    // The lines come from the diff worker a moment later.
    const lines = await waitFor(async () => {
      const text = await (await $('[data-testid=change-lines]')).getText()
      return /\+ Link each change\./.test(text) && text
    }, { what: 'the changed lines' })
    assert.match(lines, / {2}# Release Notes/)
    // The file's lines make the dialog taller below; its top edge, and the file's row under the pointer, stay.
    const open = await box()
    assert.ok(open.bottom > closed.bottom + 50, `the dialog grows: ${JSON.stringify([closed, open])}`)
    assert.deepEqual([open.top, open.row], [closed.top, closed.row], `the top edge and the row stay: ${JSON.stringify([closed, open])}`)
    assert.ok(open.top >= 0 && open.bottom <= open.window, `the dialog stays in the window: ${JSON.stringify(open)}`)
    // The comparison's close button brings the history back.
    await (await $('[data-testid=version-diff] button[aria-label="Close"]')).click()
    await waitFor(async () => (await $$('[data-testid=version-history] [data-testid=history-entry]')).length === 3, { what: 'the history again' })
  })

  test('a rollback over local changes waits for the confirmation, then writes the old version', async () => {
    fs.writeFileSync(path.join(folder(), 'notes.txt'), 'scratch\n')
    await refresh()
    await waitStatus('local_changes')
    await (await (await card()).findElement(By.css('button[aria-label="History"]'))).click()
    const v1 = await waitFor(async () => (await $$('[data-testid=history-entry][data-version="1"]'))[0], { what: 'version 1' })

    const known = mainWindows()
    await (await v1.findElement(By.css('button[aria-label="Rollback to this version"]'))).click()
    await answerConfirm(known, 'Escape')
    // Declined: nothing is written; a round trip later the copy still has its local changes.
    await waitFor(() => mainWindows().length === known.length, { what: 'the message box to close' })
    await (await $('[data-testid=version-history] button[aria-label="Close"]')).click()
    await refresh()
    await waitStatus('local_changes')
    assert.ok(fs.existsSync(path.join(folder(), 'notes.txt')))
    assert.ok(fs.existsSync(path.join(folder(), 'templates', 'notes.md')))
    await (await (await card()).findElement(By.css('button[aria-label="History"]'))).click()
    const again = await waitFor(async () => (await $$('[data-testid=history-entry][data-version="1"]'))[0], { what: 'version 1' })

    await (await again.findElement(By.css('button[aria-label="Rollback to this version"]'))).click()
    await answerConfirm(known, 'Return')
    await app.waitToast('Rolled back to version 1')
    assert.equal(fs.readFileSync(path.join(folder(), 'SKILL.md'), 'utf8'), V1_SKILL)
    assert.equal(fs.existsSync(path.join(folder(), 'templates', 'notes.md')), false)
    assert.equal(fs.existsSync(path.join(folder(), 'notes.txt')), false)
    // What the sync cannot carry stays where it is.
    assert.deepEqual(fs.readFileSync(path.join(folder(), 'assets', 'logo.png')), PNG)
    assert.equal(meta().version, 1)
    await waitStatus('conflict')
    // The dialog stays open on the same list.
    assert.equal((await $$('[data-testid=version-history] [data-testid=history-entry]')).length, 3)
  })

  test('opens the local folder and exports the Git archive where the user chose', async () => {
    await (await (await card()).findElement(By.xpath('.//button[normalize-space(.)="Open local"]'))).click()
    await waitFor(() => app.opened().includes(folder()), { what: 'the folder to open' })

    const target = path.join(home, 'exports', 'release-notes.zip')
    fs.mkdirSync(path.dirname(target))
    await (await (await card()).findElement(By.css('button[aria-label="Export Git"]'))).click()
    answerSaveDialog(target)
    await app.waitToast('Exported "Release Notes" as Git ZIP')
    const zip = fs.readFileSync(target)
    assert.equal(zip.readUInt32LE(0), 0x04034b50)
    assert.match(zip.toString('latin1'), /release-notes\/templates\/notes\.md/)
  })

  test('a pull whose reply has no files is refused and the local copy stays as it was', async () => {
    const pullReply = (files) =>
      fetch(`${FAKE_SERVER}/__test/pull-reply`, { method: 'POST', body: JSON.stringify({ skill_id: 'us-ada/release-notes', files }) })
    await pullReply([])
    try {
      const before = fs.readdirSync(folder(), { recursive: true }).sort()
      const known = mainWindows()
      await press('Pull')
      // The copy differs from the server's newest version, so the page asks first.
      await answerConfirm(known, 'Return')
      await app.waitToast('The server sent no SKILL.md for "Release Notes"; nothing was changed')
      await waitFor(async () => (await (await card()).findElement(By.css('button[title="Pull"]')).isEnabled()), { what: 'the pull to end' })
      assert.deepEqual(fs.readdirSync(folder(), { recursive: true }).sort(), before)
      assert.equal(fs.readFileSync(path.join(folder(), 'SKILL.md'), 'utf8'), V1_SKILL)
      assert.equal(meta().version, 1)
    } finally {
      await pullReply(null)
    }
  })

  test('a push the server takes and never answers fails saying so; one whose reply trickles in goes through', async () => {
    const hold = (how) => fetch(`${FAKE_SERVER}/__test/held-replies`, { method: 'POST', body: JSON.stringify(how) })
    // Only the toasts of this test: the earlier ones are recorded too.
    const earlier = (await app.driver.executeScript('return window.__toasts')).length
    const seen = async () => (await app.driver.executeScript('return window.__toasts')).slice(earlier)
    const toastLike = (pattern, timeout) => waitFor(async () => (await seen()).some((t) => pattern.test(t)), { timeout, what: `a toast like ${pattern}` })
    const pushOverRemote = async () => {
      const known = mainWindows()
      await press('Push')
      // The copy is older than the server's newest version, so the page asks first.
      await answerConfirm(known, 'Return')
    }
    await waitStatus('conflict')
    await hold({ push: 'silent' })
    await pushOverRemote()
    await toastLike(/^Failed to push skill: Nothing moved to or from the server for \d+ s$/, 60000)
    await waitFor(async () => (await (await card()).findElement(By.css('button[title="Push"]')).isEnabled()), { what: 'the push to end' })
    assert.equal(meta().version, 1)

    // Past the stall time, but bytes keep coming: the push is not given up.
    await hold({ push: 'trickle' })
    await pushOverRemote()
    await toastLike(/^Pushed "Release Notes" successfully$/, 60000)
    assert.equal(meta().version, 4)
    assert.deepEqual((await seen()).filter((t) => /^[A-Za-z]*Error:/.test(t)), [])
  })
})
