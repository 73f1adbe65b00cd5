// Installing from GitHub when GitHub misbehaves, on the real app against the sample server:
// a folder listing that never ends and a download that stops halfway (dev/fake-server's
// "endless-listing" and "stalled-download" folders). Each install ends with its reason, and
// the page installs again afterwards.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, beforeEach, describe, test } from 'node:test'
import { By, Key } from 'selenium-webdriver'
import { startApp, waitFor } from '../harness.mjs'

// Test builds give a GitHub reply this long without a byte (scripts/loopback-settings.cmake).
const STALL_SECONDS = 10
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

  // Searches the page and presses Install on the skill's row, then Install in the dialog.
  async function install(query, name) {
    const field = await driver.findElement(By.css('input[aria-label="Search"]'))
    await field.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE)
    await field.sendKeys(query)
    const row = By.xpath(`//li[@data-testid="skill-row"][.//span[@data-testid="skill-name"][${xpathText(name)}]]//button[${xpathText('Install')}]`)
    await app.click(row, `the Install button of ${name}`)
    await app.click(By.xpath(`//*[@role="dialog"]//button[${xpathText('Install')}]`), 'the dialog\'s Install button')
    return Date.now()
  }

  test('a listing that never ends is cut at the byte bound: the install fails with the reason and writes nothing', async () => {
    await install('bottomless', 'Bottomless Listing')
    await app.waitToast(`${FAILED} (the skill's GitHub folder is larger than 20 MB)`)
    assert.equal(fs.existsSync(skills) ? fs.readdirSync(skills).length : 0, 0)
    await (await dialogButton('Cancel')).click()
  })

  test('a download that stalls ends the install within the time-out, with the dialog closed; the next install lands', async () => {
    const started = await install('stalled', 'Stalled Download')
    await waitFor(async () => (await (await dialogButton('Installing...')).isEnabled()) === false, { what: 'the install to run' })
    // Closed while it runs: the page's install goes on, and so does its hold on the page.
    await (await dialogButton('Cancel')).click()
    await app.waitToast(`${FAILED} (GitHub sent nothing for ${STALL_SECONDS} seconds)`)
    const took = (Date.now() - started) / 1000
    assert.ok(took >= STALL_SECONDS - 1 && took < STALL_SECONDS + 15, `the install ended after ${took} s`)
    assert.equal(fs.existsSync(skills) ? fs.readdirSync(skills).length : 0, 0)

    await install('accessibility audit', 'Accessibility Audit')
    await app.waitToast('Installed "Accessibility Audit" to 1 tool')
    const github = path.resolve(import.meta.dirname, '../../dev/fake-server/data/github/kenji-sato/frontend-skills/main/skills/a11y-audit/SKILL.md')
    assert.equal(fs.readFileSync(path.join(skills, 'accessibility-audit', 'SKILL.md'), 'utf8'), fs.readFileSync(github, 'utf8'))
    assert.deepEqual(fs.readdirSync(skills), ['accessibility-audit'])
  })
})
