import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'
import { By } from 'selenium-webdriver'
import { agentHome } from '../stand-ins/home.mjs'
import { FAKE_SERVER, startApp, waitFor } from '../harness.mjs'

// A new user without the agent meets the set-up wizard in the playground, installs the
// stand-in agent in the wizard's terminal and configures a key; then the settings page's
// API section manages the account's keys and the local configuration.
describe('agent set-up', () => {
  let app
  let home
  const $$ = (css) => app.driver.findElements(By.css(css))
  const byText = (tag, text) => app.driver.findElement(By.xpath(`//${tag}[normalize-space(.)=${JSON.stringify(text)}]`))
  const bodyText = () => app.driver.executeScript('return document.body.innerText')
  const subtitle = () => app.driver.executeScript('return document.querySelector("[data-testid=setup-subtitle]")?.textContent ?? ""')

  before(async () => {
    const setup = agentHome({ withAgent: false })
    home = setup.home
    fs.mkdirSync(path.join(home, '.claude', 'skills'), { recursive: true })
    app = await startApp({ home, env: setup.env })
    await app.open('/playground')
  })
  after(async () => {
    await app?.close()
    if (home) fs.rmSync(home, { recursive: true, force: true })
  })

  test('the wizard finds the missing agent, installs it in the terminal, and writes the key', async () => {
    await waitFor(async () => (await subtitle()) === 'Installing dependencies', { what: 'the install view', timeout: 20000 })
    const rows = await app.driver.executeScript('return [...document.querySelectorAll("[data-testid=dependency-row]")].map((r) => r.textContent)')
    assert.ok(rows.includes('Claude Codenot installed'), rows.join('|'))
    assert.ok(rows.includes('npm10.2.4'), rows.join('|'))
    assert.deepEqual(await app.axe(), [])

    await waitFor(async () => (await $$('[data-testid="setup-terminal"] .xterm')).length === 1, { what: 'the terminal' })
    await byText('button', 'Install Now').click()
    const terminal = () => app.driver.executeScript('return document.querySelector("[data-testid=setup-terminal]")?.innerText ?? ""')
    await waitFor(async () => /added 1 package/.test(await terminal()), { what: 'the install output', timeout: 20000 })
    await waitFor(async () => /All dependencies installed!/.test(await terminal()), { what: 'the verification', timeout: 20000 })
    assert.match(await terminal(), /\$ npm install -g @anthropic-ai\/claude-code/)
    await waitFor(async () => (await subtitle()) === 'Configure API', { what: 'the configure view', timeout: 20000 })

    const field = await app.driver.findElement(By.id('setup-api-key'))
    await field.sendKeys('  vk_live_wizard-key-0123456789  ')
    await byText('button', 'Configure').click()
    await waitFor(async () => (await subtitle()) === 'Setup complete', { what: 'the completion view', timeout: 20000 })
    assert.match(await bodyText(), /vk_live_wiza\.\.\.6789/)

    const config = path.join(home, '.vantorel', 'config.json')
    assert.equal(JSON.parse(fs.readFileSync(config, 'utf8')).anthropic_api_key, 'vk_live_wizard-key-0123456789')
    assert.equal(fs.statSync(config).mode & 0o777, 0o600)
    assert.doesNotMatch(app.log(), /wizard-key/)

    await byText('button', 'Start Using').click()
    await waitFor(async () => (await $$('[data-testid="setup-wizard"]')).length === 0, { what: 'the wizard to close' })
    // The status read after it finds the agent ready, so the wizard stays closed.
    await waitFor(async () => !/Setup required/.test(await bodyText()), { what: 'the ready status' })
    assert.equal((await $$('[data-testid="setup-wizard"]')).length, 0)
  })

  test('the API section creates and deletes a key on the server and removes the local configuration', async () => {
    // Sign in with a sample code, as a user does.
    await app.signIn()
    await waitFor(async () => (await $$('[data-testid="account-button"]')).length > 0, { what: 'the signed-in user' })

    await (await app.driver.findElement(By.css('nav a[aria-label="Settings"]'))).click()
    await waitFor(async () => (await $$('aside nav button')).length === 5, { what: 'the settings sections' })
    await (await $$('aside nav button'))[3].click()
    await waitFor(async () => (await $$('[data-testid="api-keys-section"]')).length === 1, { what: 'the API section', timeout: 15000 })
    await waitFor(async () => /vk_live_wiza\.\.\.6789/.test(await bodyText()), { what: 'the configured key' })
    assert.deepEqual(await app.axe(), [])

    const rowsBefore = (await $$('[data-testid="api-key-row"]')).length
    await byText('button', 'New Key').click()
    const name = await app.driver.findElement(By.css('input[placeholder="Key Name (e.g. My App)"]'))
    await name.sendKeys('E2E key')
    await byText('button', 'Create').click()
    const shown = await waitFor(async () => (await $$('[data-testid="new-key"] code'))[0], { what: 'the new key' })
    const newKey = await shown.getText()
    assert.match(newKey, /^vk_live_[0-9a-f]{32}$/)
    await waitFor(async () => (await $$('[data-testid="api-key-row"]')).length === rowsBefore + 1, { what: 'the new row' })
    // Shown once, kept nowhere.
    const stored = await app.driver.executeScript('return JSON.stringify(localStorage) + JSON.stringify(sessionStorage)')
    assert.ok(!stored.includes(newKey))
    await byText('button', 'I have saved it').click()
    assert.equal((await $$('[data-testid="new-key"]')).length, 0)

    // Delete the new row, confirming in the host's message box.
    const rows = await $$('[data-testid="api-key-row"]')
    const last = rows[rows.length - 1]
    // The toast may be gone before the row is: record every one shown.
    await app.recordToasts()
    await confirmMessageBox(() => app.driver.executeScript('arguments[0].querySelector("button").click()', last))
    await waitFor(async () => (await $$('[data-testid="api-key-row"]')).length === rowsBefore, { what: 'the row to go' })
    await app.waitToast('API key deleted')

    // Remove the local configuration.
    const remove = await app.driver.findElement(By.css('button[aria-label="Remove configuration"]'))
    await confirmMessageBox(() => remove.click())
    await waitFor(async () => /Not configured/.test(await bodyText()), { what: 'the removed configuration' })
    const config = path.join(home, '.vantorel', 'config.json')
    assert.ok(!fs.existsSync(config) || !fs.readFileSync(config, 'utf8').includes('wizard-key'))
  })

  test('the top-up page loads in a frame that has no bridge', async () => {
    await byText('button', 'Top Up').click()
    const frame = await waitFor(async () => (await $$('[data-testid="webview-modal"] iframe'))[0], { what: 'the frame' })
    assert.equal(await frame.getAttribute('sandbox'), 'allow-scripts allow-same-origin allow-forms allow-popups allow-popups-to-escape-sandbox')
    assert.equal(await frame.getAttribute('src'), `${FAKE_SERVER}/web/account/developer?embed=1`)
    await app.driver.switchTo().frame(frame)
    try {
      await waitFor(async () => (await app.driver.findElements(By.id('developer-heading'))).length === 1, { what: 'the framed page', timeout: 15000 })
      // The framed page gets no bridge, and a message straight to the host's handler is refused.
      const probe = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vantorel;
        const result = { bridge: typeof window.__VANTOREL__, handler: !!handler };
        if (!handler) return done(result);
        handler.postMessage(JSON.stringify({ cmd: 'check_path_exists', args: { path: '/' } })).then(
          (v) => done({ ...result, answered: v }),
          (e) => done({ ...result, refused: String(e && e.message || e) }));`)
      assert.equal(probe.bridge, 'undefined')
      assert.equal(probe.answered, undefined, JSON.stringify(probe))
    } finally {
      await app.driver.switchTo().defaultContent()
    }
    await app.driver.findElement(By.css('[data-testid="webview-modal"] button[aria-label="Close"]')).click()
    await waitFor(async () => (await $$('[data-testid="webview-modal"]')).length === 0, { what: 'the frame to close' })
  })

  // Runs the action that asks, then answers the host's message box with its default button.
  async function confirmMessageBox(action) {
    const windows = () =>
      execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Vantorel Desktop$'], { encoding: 'utf8' })
        .split('\n')
        .filter(Boolean)
    const main = windows()
    await action()
    const box = await waitFor(() => windows().find((w) => !main.includes(w)), { what: 'the message box' })
    execFileSync('xdotool', ['windowfocus', '--sync', box])
    execFileSync('xdotool', ['key', 'Return'])
  }
})
