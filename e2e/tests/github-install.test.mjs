// Installing from GitHub when GitHub misbehaves, on the real app against the sample server:
// a folder listing that never ends, a download that stops halfway and one that sends a byte
// every two seconds (dev/fake-server's "endless-listing", "stalled-download" and
// "dripping-download" folders). Each install ends with its reason, also one whose dialog was
// closed while it ran, and the page installs again afterwards.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, beforeEach, describe, test } from 'node:test'
import { By, Key } from 'selenium-webdriver'
import { startApp, waitFor } from '../harness.mjs'

// Test builds give a GitHub reply this long without a byte, and one skill's fetch this long
// in all (scripts/loopback-settings.cmake).
const STALL_SECONDS = 10
const DEADLINE_SECONDS = 15
const xpathText = (text) => `normalize-space(.)=${JSON.stringify(text)}`
const FAILED = 'Installation failed. Please try again.'

describe('installing from GitHub', () => {
  let app
  let driver
  let skills
  before(async () => {
    app = await startApp()
    driver = app.driver
    skills = path.join(app.home, '.claude', 'skills')
    fs.mkdirSync(path.join(app.home, '.claude'), { recursive: true })
    await app.open('/')
    await waitFor(async () => (await driver.findElements(By.css('[data-testid="skill-row"]'))).length > 0, { what: 'the catalog' })
    await app.recordToasts()
  })
  beforeEach(async () => {
    await app?.closeDialogs()
  })
  after(async () => {
    await app?.close()
  })

  const dialog = () => driver.findElement(By.css('[role="dialog"]'))
  const dialogButton = async (text) => (await dialog()).findElement(By.xpath(`.//button[${xpathText(text)}]`))

  // Searches the page and presses Install on the skill's row, which opens its install dialog.
  async function openDialog(query, name) {
    const field = await driver.findElement(By.css('input[aria-label="Search"]'))
    await field.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE)
    await field.sendKeys(query)
    const row = By.xpath(`//li[@data-testid="skill-row"][.//span[@data-testid="skill-name"][${xpathText(name)}]]//button[${xpathText('Install')}]`)
    await app.click(row, `the Install button of ${name}`)
  }

  // The same, then Install in the dialog.
  async function install(query, name) {
    await openDialog(query, name)
    await app.click(By.xpath(`//*[@role="dialog"]//button[${xpathText('Install')}]`), 'the dialog\'s Install button')
    return Date.now()
  }

  test('a listing that never ends is cut at the byte bound: the install fails with the reason and writes nothing', async () => {
    await install('bottomless', 'Bottomless Listing')
    await app.waitToast(`${FAILED} (the skill's GitHub folder is larger than 20 MB)`)
    assert.equal(fs.existsSync(skills) ? fs.readdirSync(skills).length : 0, 0)
    await (await dialogButton('Cancel')).click()
  })

  const installRuns = () => waitFor(async () => (await (await dialogButton('Installing...')).isEnabled()) === false, { what: 'the install to run' })
  const skillsOnDisk = () => (fs.existsSync(skills) ? fs.readdirSync(skills) : [])

  test('a download that stalls ends the install within the time-out, with its reason', async () => {
    const started = await install('stalled', 'Stalled Download')
    await app.waitToast(`${FAILED} (GitHub sent nothing for ${STALL_SECONDS} seconds)`)
    const took = (Date.now() - started) / 1000
    assert.ok(took >= STALL_SECONDS - 1, `the install ended after ${took} s`)
    assert.deepEqual(skillsOnDisk(), [])
    await (await dialogButton('Cancel')).click()
  })

  test('a download that never stalls but never ends fails at the deadline, with its reason, writing nothing', async () => {
    const started = await install('dripping', 'Dripping Download')
    await installRuns()
    const reason = `${FAILED} (GitHub did not send the skill within ${DEADLINE_SECONDS} seconds)`
    await waitFor(async () => (await driver.executeScript('return window.__toasts')).some((t) => t.includes(reason)), {
      timeout: (DEADLINE_SECONDS + 20) * 1000,
      what: `the toast "${reason}"`,
    })
    const took = (Date.now() - started) / 1000
    assert.ok(took >= DEADLINE_SECONDS - 1, `the install ended after ${took} s`)
    assert.deepEqual(skillsOnDisk(), [])
    assert.equal(await (await dialogButton('Install')).isEnabled(), true)
    await (await dialogButton('Cancel')).click()
  })

  test('closing the dialog during a download that never ends does not stop it: it ends at the deadline with its reason; the next install lands', async () => {
    const reason = `${FAILED} (GitHub did not send the skill within ${DEADLINE_SECONDS} seconds)`
    for (const leave of ['Cancel', 'Escape']) {
      // The last failure toast goes first, so that a new one is told apart.
      await app.settle()
      await driver.executeScript('window.__toasts = []')
      const started = await install('dripping', 'Dripping Download')
      await installRuns()
      if (leave === 'Escape') await driver.actions().sendKeys(Key.ESCAPE).perform()
      else await app.click(By.xpath(`//*[@role="dialog"]//button[${xpathText(leave)}]`), `the dialog's ${leave}`)
      await waitFor(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 0, { what: 'the dialog to close' })
      // Another skill's dialog waits for the install that still runs.
      await openDialog('accessibility audit', 'Accessibility Audit')
      const buttons = await (await dialog()).findElements(By.css('.btn-primary'))
      assert.deepEqual(await Promise.all(buttons.map(async (b) => [(await b.getAttribute('textContent')).trim(), await b.isEnabled()])), [['Installing...', false]])
      await (await dialogButton('Cancel')).click()
      await waitFor(async () => (await driver.executeScript('return window.__toasts')).some((t) => t.includes(reason)), {
        timeout: (DEADLINE_SECONDS + 20) * 1000,
        what: `the toast "${reason}"`,
      })
      const took = (Date.now() - started) / 1000
      assert.ok(took >= DEADLINE_SECONDS - 1, `the install ended after ${took} s`)
      assert.deepEqual(skillsOnDisk(), [])
    }
    await install('accessibility audit', 'Accessibility Audit')
    await app.waitToast('Installed "Accessibility Audit" to 1 tool')
    const github = path.resolve(import.meta.dirname, '../../dev/fake-server/data/github/kenji-sato/frontend-skills/main/skills/a11y-audit/SKILL.md')
    assert.equal(fs.readFileSync(path.join(skills, 'accessibility-audit', 'SKILL.md'), 'utf8'), fs.readFileSync(github, 'utf8'))
    assert.deepEqual(skillsOnDisk(), ['accessibility-audit'])
  })
})
