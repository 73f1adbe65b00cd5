import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, beforeEach, describe, test } from 'node:test'
import { By } from 'selenium-webdriver'
import { parse } from 'yaml'
import { FAKE_SERVER, makeHome, startApp, waitFor } from '../harness.mjs'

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

function write(file, text) {
  fs.mkdirSync(path.dirname(file), { recursive: true })
  fs.writeFileSync(file, text)
}

// Three tools installed: Claude Code with three skills, Codex with a skill named like one of them, Cursor empty.
function prepareHome() {
  const home = makeHome()
  const claude = path.join(home, '.claude', 'skills')
  write(path.join(claude, 'alpha', 'SKILL.md'), '---\nname: Alpha\ndescription: First\n---\n# Alpha\n')
  write(path.join(claude, 'beta', 'SKILL.md'), '---\nname: Beta\n---\n# Beta, the new one\n')
  write(path.join(claude, 'beta', 'scripts', 'run.sh'), 'echo beta\n')
  write(path.join(claude, 'gamma.md'), '# Gamma\n')
  write(path.join(home, '.codex', 'skills', 'beta', 'SKILL.md'), '---\nname: beta\n---\n# Beta, the old one\n')
  fs.mkdirSync(path.join(home, '.cursor'))
  return home
}

describe('local sync, favorites and collections', () => {
  let app
  let home
  const $ = (css) => app.driver.findElement(By.css(css))
  const $$ = (css) => app.driver.findElements(By.css(css))
  const byText = (xpath) => app.driver.findElement(By.xpath(xpath))
  const mainText = () => app.driver.executeScript('return document.querySelector("main").textContent')
  const read = (...parts) => fs.readFileSync(path.join(home, ...parts), 'utf8')

  before(async () => {
    home = prepareHome()
    app = await startApp({ home, env: { LANG: 'en_US.UTF-8', LANGUAGE: 'en' } })
    await app.open('/sync')
    await app.recordToasts()
  })
  beforeEach(async () => {
    await app?.closeDialogs()
  })
  after(async () => {
    await app?.close()
    fs.rmSync(home, { recursive: true, force: true })
  })

  test('copies two skills from one tool to two others, overwriting the one it warned about', async () => {
    const source = await waitFor(async () => (await $$('[data-testid=source-card] [data-tool=claude]'))[0], { what: 'the source tools' })
    await source.click()
    await waitFor(async () => /3 of 3 selected/.test(await mainText()), { what: 'the source skills' })
    await byText('//*[@data-testid="source-skills"]//button[@role="checkbox" and normalize-space(.)="Gamma"]').click()
    await (await $('[data-testid=target-card] [data-tool=cursor]')).click()
    await (await $('[data-testid=target-card] [data-tool=codex]')).click()
    const conflicts = await waitFor(async () => (await $$('[data-testid=conflicts]'))[0], { what: 'the conflict warning' })
    assert.match(await conflicts.getText(), /"Beta" exists in Codex/)
    assert.deepEqual(await app.axe(), [])

    const button = await $('[data-testid=sync-button]')
    assert.match(await button.getText(), /sync 2 skills to 2 tools/i)
    await waitFor(() => button.isEnabled(), { what: 'the target lists' })
    await button.click()
    await app.waitToast('Synced 2 skills to 2 tools')

    for (const tool of ['.cursor', '.codex']) {
      assert.equal(read(tool, 'skills', 'alpha', 'SKILL.md'), read('.claude', 'skills', 'alpha', 'SKILL.md'), tool)
      assert.equal(read(tool, 'skills', 'beta', 'SKILL.md'), read('.claude', 'skills', 'beta', 'SKILL.md'), tool)
      assert.equal(fs.existsSync(path.join(home, tool, 'skills', 'gamma')), false, tool)
    }
    assert.equal(fs.existsSync(path.join(home, '.cursor', 'skills', 'beta', 'scripts')), false)
    // The counts beside the tools are read again after the run.
    await waitFor(async () => (await (await $('[data-testid=source-card] [data-tool=cursor]')).getText()).endsWith('2'), { what: 'the new count' })
  })

  test('signs in, installs a favorite into every installed tool and exports one through the save dialog', async () => {
    await app.signIn()
    // Through the sidebar: a reload would lose a session kept in memory only.
    const nav = await waitFor(async () => (await $$('nav a[aria-label="Favorites"]'))[0], { what: 'the favorites entry' })
    await nav.click()
    await waitFor(async () => (await $$('[data-testid=favorite-card]')).length === 3, { what: 'the favorites' })
    assert.deepEqual(await app.axe(), [])

    const card = (name) => byText(`//*[@data-testid="favorite-card" and .//h2[normalize-space(.)="${name}"]]`)
    await (await card('PDF Tools')).findElement(By.xpath('.//button[normalize-space(.)="Install"]')).click()
    await app.waitToast('Installed "PDF Tools" to 3 tools')
    for (const tool of ['.claude', '.codex', '.cursor']) {
      assert.match(read(tool, 'skills', 'pdf-tools', 'SKILL.md'), /PDF/, tool)
      assert.ok(fs.existsSync(path.join(home, tool, 'skills', 'pdf-tools', 'scripts', 'extract.py')), tool)
    }

    const target = path.join(home, 'exports', 'legacy.md')
    fs.mkdirSync(path.dirname(target))
    await (await card('Legacy Notes')).findElement(By.css('button[aria-label="Export"]')).click()
    answerSaveDialog(target)
    await app.waitToast('Exported "Legacy Notes"')
    const text = fs.readFileSync(target, 'utf8')
    const front = parse(/^---\n([\s\S]*?)\n---\n/.exec(text)[1])
    assert.deepEqual(front, { name: 'Legacy Notes', description: 'Keeps meeting notes in a fixed layout', author: 'acme' })

    // The skill's name opens its details over the page.
    await (await card('Changelog Writer')).findElement(By.css('h2 button')).click()
    const detail = await waitFor(async () => (await $$('[data-testid=skill-detail]'))[0], { what: 'the detail dialog' })
    await waitFor(async () => /Changelog Writer/.test(await app.driver.executeScript('return arguments[0].textContent', detail)), {
      what: 'the detail of the skill',
    })
    await (await detail.findElement(By.css('button[aria-label="Close"]'))).click()
    await waitFor(async () => (await $$('[data-testid=skill-detail]')).length === 0, { what: 'the detail dialog to close' })

    await (await card('PDF Tools')).findElement(By.css('button[aria-label="Copy Link"]')).click()
    await app.waitToast('Link copied to clipboard')
    await (await card('PDF Tools')).findElement(By.css('button[aria-label="View on Vantorel"]')).click()
    await waitFor(() => app.opened().includes(`${FAKE_SERVER}/skills/pdf-tools`), { what: 'the skill page to open in the browser' })
  })

  test('installs a whole collection, then an ended session turns the page into the sign-in notice', async () => {
    await (await $('nav a[aria-label="Collections"]')).click()
    await waitFor(async () => (await $$('[data-testid=collection-card]')).length === 1, { what: 'the collections' })
    await byText('//button[@aria-expanded and .//*[normalize-space(.)="Document tools"]]').click()
    await waitFor(async () => (await $$('[data-testid=collection-skill]')).length === 2, { what: 'the open collection' })
    assert.deepEqual(await app.axe(), [])
    await byText('//button[normalize-space(.)="Install All"]').click()
    await app.waitToast('Installed 2 skills from "Document tools"')
    assert.match(read('.cursor', 'skills', 'changelog-writer', 'SKILL.md'), /changelog/)

    await fetch(`${FAKE_SERVER}/__test/expire-session`, { method: 'POST' })
    await byText('//main//button[normalize-space(.)="Sync"]').click()
    await waitFor(async () => /Sign in to view collections/.test(await mainText()), { what: 'the sign-in notice' })
    await app.waitToast('Session expired. Please sign in again.')
    assert.equal((await $$('nav a[aria-label="Collections"]')).length, 0)
    // The copies made before stay where they are.
    assert.ok(fs.existsSync(path.join(home, '.claude', 'skills', 'pdf-tools', 'SKILL.md')))
  })
})
