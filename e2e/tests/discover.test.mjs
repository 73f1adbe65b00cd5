// The Discover start page on the real app against the sample server: paging, search, the
// palette, an author, and a batch install checked on disk.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, beforeEach, describe, test } from 'node:test'
import { By, Key } from 'selenium-webdriver'
import { FAKE_SERVER, startApp, waitFor } from '../harness.mjs'

const xpathText = (text) => `normalize-space(.)=${JSON.stringify(text)}`
const rowsSelector = By.css('[data-testid="skill-row"]')

async function serverSearch(query) {
  const res = await fetch(`${FAKE_SERVER}/api/v1/desktop/search`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ query, limit: 12 }),
  })
  return (await res.json()).skills
}

describe('discover page', () => {
  let app
  let driver
  before(async () => {
    app = await startApp()
    driver = app.driver
    for (const folder of ['.claude', '.cursor']) fs.mkdirSync(path.join(app.home, folder), { recursive: true })
    await app.open('/')
  })
  beforeEach(async () => {
    await app?.closeDialogs()
  })
  after(async () => {
    await app?.close()
  })

  const button = (text) => driver.findElement(By.xpath(`//button[${xpathText(text)}]`))
  const textOf = (el) => el.getAttribute('textContent')
  const rowNames = async () =>
    Promise.all((await driver.findElements(By.css('[data-testid="skill-name"]'))).map(textOf))
  const showing = async () => {
    const [line] = await driver.findElements(By.css('[data-testid="showing-count"]'))
    return line ? textOf(line) : null
  }
  const waitShowing = (text) => waitFor(async () => (await showing()) === text, { what: `"${text}"` })
  const searchField = () => driver.findElement(By.css('input[aria-label="Search"]'))
  const toastText = () =>
    waitFor(
      async () => {
        const [toast] = await driver.findElements(By.css('[role="alert"]'))
        return toast && textOf(toast)
      },
      { what: 'a toast' },
    )

  test('starts on sample skills and pages through a category', async () => {
    await waitShowing('Showing 12 skills (page 1 of 8)')
    assert.equal((await driver.findElements(rowsSelector)).length, 12)

    await button('Development').click()
    await waitShowing('Showing 12 skills (page 1 of 3)')
    assert.equal((await rowNames())[0], 'Commit Helper')
    for (const shown of ['Showing 24 skills (page 2 of 3)', 'Showing 26 skills (page 3 of 3)']) {
      await button('Load More').click()
      await waitShowing(shown)
    }
    assert.equal((await driver.findElements(By.xpath(`//button[${xpathText('Load More')}]`))).length, 0)
    assert.deepEqual(await app.axe(), [])
  })

  test('a row opens the skill detail dialog', async () => {
    await driver.findElement(By.xpath(`//li[@data-testid="skill-row"][.//span[@data-testid="skill-name"][${xpathText('Code Reviewer')}]]`)).click()
    const detail = await waitFor(async () => (await driver.findElements(By.css('[data-testid="skill-detail"]')))[0], { what: 'the detail' })
    await waitFor(async () => (await textOf(await detail.findElement(By.css('h2')))) === 'Code Reviewer', { what: 'the detail title' })
    await detail.findElement(By.css('button[aria-label="Close"]')).click()
    await waitFor(async () => (await driver.findElements(By.css('[data-testid="skill-detail"]'))).length === 0, { what: 'the detail to close' })
  })

  test('searches, and the palette hands its text to the page', async () => {
    await searchField().sendKeys('kubernetes')
    const expected = (await serverSearch('kubernetes')).map((s) => s.name)
    assert.ok(expected.length > 0)
    await waitFor(async () => JSON.stringify(await rowNames()) === JSON.stringify(expected), { what: 'the search results' })
    assert.equal((await driver.findElements(By.xpath(`//button[${xpathText('Development')}]`))).length, 0)
    await searchField().sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE)
    await waitShowing('Showing 26 skills (page 3 of 3)')

    await driver.actions().keyDown(Key.CONTROL).sendKeys('k').keyUp(Key.CONTROL).perform()
    const palette = await waitFor(async () => (await driver.findElements(By.css('[role="dialog"][aria-label="Search"]')))[0], {
      what: 'the palette',
    })
    const paletteInput = await palette.findElement(By.css('input'))
    await waitFor(async () => (await driver.switchTo().activeElement().getId()) === (await paletteInput.getId()), { what: 'the palette focus' })
    // Tab goes round the field and the close button, never to the page behind.
    const focused = () =>
      driver.executeScript('const a = document.activeElement; return a.closest("[role=dialog]") ? a.getAttribute("aria-label") : "behind"')
    const stops = []
    for (const key of [Key.TAB, Key.TAB, Key.TAB]) {
      await driver.actions().sendKeys(key).perform()
      stops.push(await focused())
    }
    assert.deepEqual(stops, ['Close', 'Search', 'Close'])
    await paletteInput.sendKeys('pdf')
    await waitFor(async () => (await palette.findElements(By.css('[data-testid="search-result"]'))).length > 0, { what: 'palette results' })
    assert.deepEqual(await app.axe(), [])
    await paletteInput.sendKeys(Key.ENTER)
    const expectedPdf = (await serverSearch('pdf')).map((s) => s.name)
    await waitFor(async () => JSON.stringify(await rowNames()) === JSON.stringify(expectedPdf), { what: 'the handed-over search' })
    assert.equal(await searchField().getAttribute('value'), 'pdf')
    await searchField().sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE)
    await waitShowing('Showing 26 skills (page 3 of 3)')
  })

  test('opens an author with the star total and the link to the profile', async () => {
    const detail = await (await fetch(`${FAKE_SERVER}/api/kol/mira-chen?include_skills=true&skills_limit=20`)).json()
    await button('KOL').click()
    const cards = await waitFor(async () => {
      const found = await driver.findElements(By.css('[data-testid="kol-card"]'))
      return found.length > 0 && found
    }, { what: 'the author cards' })
    const mira = await waitFor(async () => {
      for (const card of cards) if ((await textOf(card)).includes('Mira Chen')) return card
      return null
    }, { what: 'Mira Chen' })
    await mira.click()
    const dialog = await waitFor(async () => (await driver.findElements(By.css('[role="dialog"]')))[0], { what: 'the author dialog' })
    await waitFor(async () => (await dialog.findElements(By.css('[data-testid="skill-card"]'))).length === detail.skills.length, {
      what: 'the author skills',
    })
    // Grouped the English way: the interface is English.
    assert.equal(await textOf(await dialog.findElement(By.css('[data-testid="kol-stars"]'))), `${detail.user.stats.totalStars.toLocaleString('en-US')} stars`)
    assert.equal(await textOf(await dialog.findElement(By.css('[data-testid="kol-total"]'))), `${detail.pagination.total} skills total`)
    assert.deepEqual(await app.axe(), [])
    await dialog.findElement(By.xpath(`.//button[${xpathText('View all skills on Vantorel')}]`)).click()
    await waitFor(() => app.opened().some((u) => u.endsWith('/u/mira-chen')), { what: 'the profile page opened' })
    await dialog.findElement(By.css('button[aria-label="Close"]')).click()
    await waitFor(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 0, { what: 'the dialog to close' })
  })

  test('batch-installs three skills into two tools', async () => {
    await button('Development').click()
    await waitShowing('Showing 26 skills (page 3 of 3)')
    await button('Select').click()
    const picks = ['Commit Helper', 'Code Reviewer', 'Refactor Guide']
    for (const name of picks) {
      await driver.findElement(By.xpath(`//li[@data-testid="skill-row"][.//span[@data-testid="skill-name"][${xpathText(name)}]]`)).click()
    }
    const bar = await driver.findElement(By.css('[data-testid="batch-bar"]'))
    assert.match(await textOf(bar), /3 selected/)
    await bar.findElement(By.xpath(`.//button[${xpathText('Install All')}]`)).click()
    const dialog = await waitFor(async () => (await driver.findElements(By.css('[role="dialog"]')))[0], { what: 'the confirmation' })
    assert.equal(await textOf(await dialog.findElement(By.css('[data-testid="batch-chips"]'))), picks.join(''))
    await dialog.findElement(By.xpath(`.//button[${xpathText('Select All')}]`)).click()
    assert.deepEqual(await app.axe(), [])
    await dialog.findElement(By.xpath(`.//button[${xpathText('Install 3 Skills')}]`)).click()
    assert.match(await toastText(), /^Installed 3 skills successfully$/)
    await waitFor(async () => (await driver.findElements(By.css('[data-testid="batch-bar"]'))).length === 0, { what: 'the bar to go' })

    const catalog = await (await fetch(`${FAKE_SERVER}/api/v1/desktop/catalog?page=1&limit=12&category=development`)).json()
    const raw = (name) => catalog.skills.find((s) => s.name === name).skill_md_raw
    const github = fs.readFileSync(
      path.resolve(import.meta.dirname, '../../dev/fake-server/data/github/mira-chen/agent-skills/main/skills/commit-helper/SKILL.md'),
      'utf8',
    )
    for (const tool of ['.claude', '.cursor']) {
      const skills = path.join(app.home, tool, 'skills')
      assert.deepEqual(fs.readdirSync(skills).sort(), ['code-reviewer', 'commit-helper', 'refactor-guide'])
      assert.equal(fs.readFileSync(path.join(skills, 'commit-helper', 'SKILL.md'), 'utf8'), github)
      assert.equal(fs.readFileSync(path.join(skills, 'code-reviewer', 'SKILL.md'), 'utf8'), raw('Code Reviewer'))
      assert.equal(fs.readFileSync(path.join(skills, 'refactor-guide', 'SKILL.md'), 'utf8'), raw('Refactor Guide'))
    }
  })
})
