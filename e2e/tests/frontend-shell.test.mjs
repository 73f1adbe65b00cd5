// The front end's application shell on the real executable.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'
import { By, Key } from 'selenium-webdriver'
import { APP_URL, makeHome, startApp, waitFor } from '../harness.mjs'

const SIGNED_OUT = ['Discover', 'Marketplace', 'Create', 'Skills Manager', 'Playground', 'Sync', 'Settings']

function prepareHome(home) {
  for (const [folder, skill] of [
    ['.cursor/skills/alpha', 'alpha'],
    ['.claude/skills/beta', 'beta'],
  ]) {
    fs.mkdirSync(path.join(home, folder), { recursive: true })
    fs.writeFileSync(path.join(home, folder, 'SKILL.md'), `---\nname: ${skill}\ndescription: d\n---\n`)
  }
}

async function navLabels(driver) {
  const links = await driver.findElements(By.css('nav a'))
  return Promise.all(links.map((a) => a.getAttribute('aria-label')))
}

async function waitForShell(app) {
  await waitFor(async () => (await app.driver.findElements(By.css('[data-testid="sidebar"] nav a'))).length > 0, {
    what: 'the sidebar',
  })
}

async function press(driver, key) {
  await driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform()
}

describe('application shell', () => {
  let app
  before(async () => {
    app = await startApp()
    prepareHome(app.home)
    await app.open('/')
    await waitForShell(app)
  })
  after(async () => {
    await app?.close()
  })

  test('renders the sidebar with the signed-out entries and the version', async () => {
    assert.deepEqual(await navLabels(app.driver), SIGNED_OUT)
    const discover = await app.driver.findElement(By.css('nav a[aria-label="Discover"]'))
    assert.equal(await discover.getAttribute('aria-current'), 'page')
    assert.ok(await app.driver.findElement(By.xpath('//aside//div[normalize-space(.)="v0.2.7"]')))
  })

  test('the tools of the prepared home are what the shell detects', async () => {
    assert.doesNotMatch(app.log(), /Failed to detect tools/)
    const answer = await app.invoke('detect_tools', {})
    const byId = Object.fromEntries(answer.ok.map((t) => [t.id, t]))
    assert.equal(byId.cursor.installed, true)
    assert.equal(byId.cursor.skills_count, 1)
    assert.equal(byId['claude-code']?.installed ?? byId.claude?.installed, true)
    assert.equal(byId.windsurf.installed, false)
  })

  test('Ctrl+R refreshes the tools in place and says so', async () => {
    await app.driver.executeScript('window.__beforeRefresh = true')
    await press(app.driver, 'r')
    // The toast slides in from transparent; its text reads once it is shown.
    const text = await waitFor(
      async () => {
        const [toast] = await app.driver.findElements(By.css('[role="alert"]'))
        return toast && (await toast.getText())
      },
      { what: 'the refresh toast' },
    )
    assert.match(text, /REFRESH TOOLS ✓/i)
    assert.equal(await app.driver.executeScript('return window.__beforeRefresh === true'), true)
  })

  test('Ctrl+, opens the settings from any page', async () => {
    await app.driver.findElement(By.css('nav a[aria-label="Sync"]')).click()
    await waitFor(async () => (await app.driver.getCurrentUrl()) === `${APP_URL}/sync`, { what: 'the sync route' })
    await press(app.driver, ',')
    await waitFor(async () => (await app.driver.getCurrentUrl()) === `${APP_URL}/settings`, { what: 'the settings route' })
    // The address changes first; the link follows once the page's code has loaded.
    const settings = await app.driver.findElement(By.css('nav a[aria-label="Settings"]'))
    await waitFor(async () => (await settings.getAttribute('aria-current')) === 'page', { what: 'the settings link to be current' })
  })

  test('Ctrl+K is taken by the shell and leaves the route alone', async () => {
    const defaultPrevented = await app.driver.executeScript(`
      const e = new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true, cancelable: true });
      window.dispatchEvent(e);
      return e.defaultPrevented;`)
    assert.equal(defaultPrevented, true)
    assert.equal(await app.driver.getCurrentUrl(), `${APP_URL}/settings`)
  })

  test('reloading on a route shows that route in the shell', async () => {
    await app.open('/installed')
    await waitForShell(app)
    const link = await app.driver.findElement(By.css('nav a[aria-label="Skills Manager"]'))
    assert.equal(await link.getAttribute('aria-current'), 'page')
    assert.equal(await app.driver.getCurrentUrl(), `${APP_URL}/installed`)
  })
})

describe('preferences across a restart', () => {
  const home = makeHome()
  after(() => {
    fs.rmSync(home, { recursive: true, force: true })
  })

  test('theme, language and the collapsed sidebar survive a restart', async () => {
    let app = await startApp({ home })
    try {
      // Not the start page: its catalog reply would write the store over the values set below.
      await app.open('/settings')
      await waitForShell(app)
      assert.equal(await app.driver.executeScript('return document.documentElement.classList.contains("dark")'), true)
      // What the appearance section and the sidebar button write.
      await app.driver.executeScript(`
        const value = JSON.parse(localStorage.getItem('vantorel-desktop-storage'));
        value.state.theme = 'light';
        localStorage.setItem('vantorel-desktop-storage', JSON.stringify(value));
        localStorage.setItem('vantorel-language', 'zh');`)
      await app.driver.findElement(By.css('button[aria-label="Collapse sidebar"]')).click()
    } finally {
      await app.close()
    }

    app = await startApp({ home })
    try {
      await app.open('/')
      await waitForShell(app)
      assert.equal(await app.driver.executeScript('return document.documentElement.classList.contains("dark")'), false)
      const logo = await app.driver.findElement(By.css('img[alt="Vantorel Logo"]'))
      assert.match(await logo.getAttribute('src'), /\/black_icon\/SVG\.svg$/)
      assert.deepEqual(await navLabels(app.driver), ['发现', '市场', '创建', '技能管理', '试炼场', '同步', '设置'])
      const sidebar = await app.driver.findElement(By.css('[data-testid="sidebar"]'))
      assert.equal(await sidebar.getAttribute('data-collapsed'), 'true')
      const stored = await app.driver.executeScript('return JSON.parse(localStorage.getItem("vantorel-desktop-storage"))')
      assert.equal(stored.state.theme, 'light')
      assert.equal(stored.version, 0)
    } finally {
      await app.close()
    }
  })
})
