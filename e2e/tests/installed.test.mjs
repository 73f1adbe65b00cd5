// The skills manager on the real app: a prepared home with personal skills and a project folder.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, beforeEach, describe, test } from 'node:test'
import { By, Key } from 'selenium-webdriver'
import { makeHome, startApp, waitFor } from '../harness.mjs'

function writeSkill(folder, name) {
  fs.mkdirSync(folder, { recursive: true })
  fs.writeFileSync(path.join(folder, 'SKILL.md'), `---\nname: ${name}\ndescription: The ${name} skill\n---\n# ${name}\n`)
}

function prepareHome(home) {
  for (const name of ['alpha', 'beta', 'gamma']) writeSkill(path.join(home, '.claude/skills', name), name)
  fs.mkdirSync(path.join(home, '.claude/commands'), { recursive: true })
  fs.writeFileSync(path.join(home, '.claude/commands/review.md'), '# review\n')
  // An empty folder: the folder dialog picks what is highlighted inside the folder typed.
  const project = path.join(home, 'work/web')
  fs.mkdirSync(project, { recursive: true })
  return project
}

// Answers a native dialog as a user would: focus it, then type or press keys.
function dialogWindow(title) {
  return execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--name', `^${title}$`], {
    encoding: 'utf8',
    timeout: 10000,
  }).split('\n')[0]
}

function chooseFolder(title, folder) {
  const id = dialogWindow(title)
  execFileSync('xdotool', ['windowfocus', '--sync', id])
  execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+l'])
  execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+a'])
  execFileSync('xdotool', ['type', '--delay', '5', `${folder}/`])
  execFileSync('xdotool', ['key', 'Return'])
}

const appWindows = () =>
  execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Vantorel Desktop$'], { encoding: 'utf8' })
    .split('\n')
    .filter(Boolean)

describe('skills manager', () => {
  let app
  let project
  const exists = (...parts) => fs.existsSync(path.join(project, '.claude/skills', ...parts))

  const find = (xpath) => app.driver.findElement(By.xpath(xpath))
  // A poll that lands while the page re-renders may fail; it only means "not yet".
  const findAll = (xpath) => app.driver.findElements(By.xpath(xpath)).catch(() => null)
  const present = async (xpath) => ((await findAll(xpath)) ?? []).length
  const button = (text) => find(`//button[normalize-space(.)=${JSON.stringify(text)}]`)
  const countText = async (type) => {
    const found = await findAll(`//*[@data-testid="count-${type}"]`)
    return found?.length ? found[0].getText().catch(() => null) : null
  }
  const waitCount = (type, value) => waitFor(async () => (await countText(type)) === value, { what: `${type} count ${value}` })
  // Buttons that show while the pointer is over their card.
  const hoverClick = async (card, xpath) => {
    await app.driver.actions().move({ origin: card }).perform()
    const target = await card.findElement(By.xpath(xpath))
    await waitFor(() => target.isDisplayed(), { what: 'the hover button' })
    await target.click()
  }
  // Delete in the explorer, answered Yes in the host's question box; gives the windows open before it.
  const deleteConfirmed = async () => {
    const before = appWindows()
    await find('//button[@aria-label="Delete"]').then((b) => b.click())
    const box = await waitFor(() => appWindows().find((w) => !before.includes(w)), { what: 'the question' })
    execFileSync('xdotool', ['windowfocus', '--sync', box])
    execFileSync('xdotool', ['key', 'Return'])
    return before
  }
  // The tree may still be redrawing after a reload: wait for the row.
  const treeRow = (name) =>
    waitFor(async () => (await findAll(`//*[@data-testid="explorer-tree"]//button[normalize-space(.)=${JSON.stringify(name)}]`))?.[0], {
      what: `the tree row ${name}`,
    })

  before(async () => {
    app = await startApp()
    project = prepareHome(app.home)
    await app.open('/installed')
  })
  beforeEach(async () => {
    await app?.closeDialogs()
  })
  after(async () => {
    await app?.close()
  })

  test('shows the counts of the tool found in the home folder', async () => {
    await waitCount('skills', '3')
    assert.equal(await countText('commands'), '1')
    assert.equal(await countText('prompts'), '0')
    const row = await find('//aside//button[contains(., "Claude Code")]')
    assert.match(await row.getText(), /3 items/)
    assert.deepEqual(await app.axe(), [])
  })

  test('adds the project folder, stores it, and sets up its tool folder', async () => {
    await button('Projects').click()
    await (await findAll('//button[normalize-space(.)="Add Project"]'))[0].click()
    chooseFolder('Select a project folder', project)
    const card = `//*[@data-project=${JSON.stringify(project)}]`
    await waitFor(async () => (await present(card)) === 1, { what: 'the project card' })
    assert.match(await find(card).then((c) => c.getText()), /Missing config folder/)
    const stored = JSON.parse(await app.driver.executeScript('return localStorage.getItem("vantorel_projects")'))
    assert.deepEqual(stored, [
      { path: project, name: 'web', toolId: 'claude', hasToolConfig: false, counts: { skills: 0, prompts: 0, commands: 0, plugins: 0 } },
    ])
    assert.deepEqual(await app.axe(), [])

    // Opening the missing tool folder creates it; the project then shows its categories.
    await find(`${card}/button[1]`).then((b) => b.click())
    await find('//p[normalize-space(.)="No .claude folder in this project"]')
    await find('//button[@aria-label="Open config folder"]').then((b) => b.click())
    await waitFor(() => fs.existsSync(path.join(project, '.claude')), { what: 'the tool folder' })
    await waitFor(() => app.opened().includes(path.join(project, '.claude')), { what: 'the file manager' })
    await button('← Back').click()
    await find(`${card}/button[1]`).then((b) => b.click())
    await waitCount('skills', '0')
  })

  test('imports two personal skills into the project', async () => {
    await hoverClick(await find('//*[@data-category="skills"]'), './/button[normalize-space(.)="Import"]')
    const dialog = await waitFor(async () => (await findAll('//*[@role="dialog"]'))?.[0], { what: 'the import dialog' })
    await waitFor(async () => (await dialog.findElements(By.xpath('.//button[@aria-pressed]'))).length === 3, {
      what: 'the personal skills',
    })
    assert.deepEqual(await app.axe(), [])
    for (const name of ['alpha', 'beta']) await dialog.findElement(By.xpath(`.//button[@aria-pressed][contains(., "${name}")]`)).click()
    await dialog.findElement(By.xpath('.//button[normalize-space(.)="Import (2)"]')).click()
    await waitFor(async () => (await findAll('//*[@role="dialog"]'))?.length === 0, { what: 'the dialog to close' })
    assert.ok(exists('alpha', 'SKILL.md') && exists('beta', 'SKILL.md'))
    assert.ok(!exists('gamma'))
    // The personal copies stay.
    assert.ok(fs.existsSync(path.join(app.home, '.claude/skills/alpha/SKILL.md')))
    await waitCount('skills', '2')
  })

  test('moves one skill file out of the project in the explorer', async () => {
    await find('//*[@data-category="skills"]/button[1]').then((b) => b.click())
    await waitFor(() => present('//*[@data-testid="explorer-tree"]//button[normalize-space(.)="alpha"]'), { what: 'the explorer' })
    assert.deepEqual(await app.axe(), [])
    // The skill folders start open; pick alpha's SKILL.md (the first of the two).
    await waitFor(async () => (await present('//*[@data-testid="explorer-tree"]//button[normalize-space(.)="SKILL.md"]')) === 2, {
      what: 'the tree',
    })
    await (await findAll('//*[@data-testid="explorer-tree"]//button[normalize-space(.)="SKILL.md"]'))[0].click()
    const moved = path.join(app.home, 'moved')
    fs.mkdirSync(moved)
    await find('//button[@aria-label="Move"]').then((b) => b.click())
    chooseFolder('Select destination folder', moved)
    await waitFor(() => !exists('alpha'), { what: 'the source to go' })
    assert.match(fs.readFileSync(path.join(moved, 'SKILL.md'), 'utf8'), /name: alpha/)
    await waitFor(async () => (await findAll('//*[@data-testid="explorer-tree"]//button[normalize-space(.)="alpha"]'))?.length === 0, {
      what: 'the reload',
    })
  })

  test('deletes one skill file only after the question is confirmed', async () => {
    await find('//*[@data-category="skills"]/button[1]').then((b) => b.click())
    await treeRow('SKILL.md').then((r) => r.click())
    const before = appWindows()
    await find('//button[@aria-label="Delete"]').then((b) => b.click())
    const box = await waitFor(() => appWindows().find((w) => !before.includes(w)), { what: 'the question' })
    assert.ok(exists('beta', 'SKILL.md'), 'nothing is removed before the answer')
    execFileSync('xdotool', ['windowfocus', '--sync', box])
    execFileSync('xdotool', ['key', 'Return'])
    await waitFor(() => !exists('beta'), { what: 'the removal' })
    assert.deepEqual(fs.readdirSync(path.join(project, '.claude/skills')), [])
    await find('//button[@aria-label="Close"]').then((b) => b.click())
    await waitCount('skills', '0')
    const stored = JSON.parse(await app.driver.executeScript('return localStorage.getItem("vantorel_projects")'))
    assert.equal(stored[0].counts.skills, 0)
  })

  test('deletes a whole personal skill folder with one question; the other tool and the open folders stay, the focus on the next row', async () => {
    const claude = path.join(app.home, '.claude/skills')
    const cursorCopy = path.join(app.home, '.cursor/skills/delta/SKILL.md')
    writeSkill(path.join(claude, 'delta'), 'delta')
    fs.mkdirSync(path.join(claude, 'delta/docs'))
    fs.writeFileSync(path.join(claude, 'delta/docs/guide.md'), '# guide\n')
    writeSkill(path.dirname(cursorCopy), 'delta')
    fs.mkdirSync(path.join(claude, 'gamma/scripts'))
    fs.writeFileSync(path.join(claude, 'gamma/scripts/run.sh'), 'echo gamma\n')

    await button('Personal').click()
    await find('//button[@data-category="skills"]').then((b) => b.click())
    await waitFor(() => present('//*[@data-testid="explorer-tree"]//button[normalize-space(.)="delta"]'), { what: 'the explorer' })
    // Open gamma's inner folder, then pick the delta skill as a whole.
    await treeRow('scripts').then((r) => r.click())
    await waitFor(async () => (await present('//*[@data-testid="explorer-tree"]//button[normalize-space(.)="run.sh"]')) === 1, {
      what: 'the opened folder',
    })
    await treeRow('delta').then((r) => r.click())
    const before = await deleteConfirmed()
    await waitFor(() => !fs.existsSync(path.join(claude, 'delta')), { what: 'the skill folder to go' })
    assert.ok(fs.existsSync(cursorCopy), "the other tool's copy stays")
    assert.deepEqual(fs.readdirSync(claude).sort(), ['alpha', 'beta', 'gamma'])
    // The tree shows a spinner while it reloads; done once gamma is back and delta is not.
    const rowCount = (name) => present(`//*[@data-testid="explorer-tree"]//button[normalize-space(.)=${JSON.stringify(name)}]`)
    await waitFor(async () => (await rowCount('gamma')) === 1 && (await rowCount('delta')) === 0, { what: 'the reload' })
    assert.equal(await rowCount('run.sh'), 1, 'the opened folder stays open')
    // The focus goes on to the row after the deleted one, not to the page.
    const focused = () => app.driver.executeScript('const f = document.activeElement; return f?.closest("[data-testid=explorer-tree]") ? f.textContent : f?.tagName')
    await waitFor(async () => (await focused()) === 'gamma', { what: 'the focus on the next row' })
    assert.deepEqual(appWindows(), before, 'no second question')
    await find('//button[@aria-label="Close"]').then((b) => b.click())
    await waitCount('skills', '3')
  })

  test('after a delete in the explorer the tool list and the cards count anew without a refresh, and the card has the focus back', async () => {
    const claude = path.join(app.home, '.claude/skills')
    const toolRow = () => find('//aside//button[contains(., "Claude Code")]').then((r) => r.getText())
    await waitFor(async () => /\b3 items/.test(await toolRow()), { what: 'three skills in the tool list' })
    // By keyboard: Enter on the focused card opens the explorer.
    const card = await find('//button[@data-category="skills"]')
    await card.sendKeys(Key.ENTER)
    await treeRow('gamma').then((r) => r.click())
    await deleteConfirmed()
    await waitFor(() => !fs.existsSync(path.join(claude, 'gamma')), { what: 'the skill folder to go' })
    assert.deepEqual(fs.readdirSync(claude).sort(), ['alpha', 'beta'])
    await waitFor(async () => (await present('//*[@data-testid="explorer-tree"]//button[normalize-space(.)="gamma"]')) === 0, {
      what: 'the reload',
    })
    await find('//button[@aria-label="Close"]').then((b) => b.click())
    await waitFor(async () => /\b2 items/.test(await toolRow()), { what: 'two skills in the tool list' })
    await waitCount('skills', '2')
    const focused = await app.driver.executeScript('return document.activeElement?.getAttribute("data-category")')
    assert.equal(focused, 'skills')
    assert.deepEqual(await app.axe(), [])
  })
})

// Windsurf found at home in its second folder: a project still gets the folder installs use, .windsurf.
describe('skills manager with a tool found in its second home folder', () => {
  let app
  let home
  let project
  const find = (xpath) => app.driver.findElement(By.xpath(xpath))
  const findAll = (xpath) => app.driver.findElements(By.xpath(xpath)).catch(() => null)
  const present = async (xpath) => ((await findAll(xpath)) ?? []).length
  const card = () => `//*[@data-project=${JSON.stringify(project)}]`
  const countIs = (type, value) =>
    waitFor(async () => (await findAll(`//*[@data-testid="count-${type}"]`))?.[0]?.getText().then((t) => t === value, () => false), {
      what: `${type} count ${value}`,
    })

  before(async () => {
    home = makeHome()
    writeSkill(path.join(home, '.codeium/windsurf/rules/lint'), 'lint')
    project = path.join(home, 'work/app')
    fs.mkdirSync(project, { recursive: true })
    app = await startApp({ home })
    await app.open('/installed')
    const entry = { path: project, name: 'app', toolId: 'windsurf', hasToolConfig: false, counts: { skills: 0, prompts: 0, commands: 0, plugins: 0 } }
    await app.storeAndReload('vantorel_projects', JSON.stringify([entry]))
  })
  after(async () => {
    await app?.close()
    if (home) fs.rmSync(home, { recursive: true, force: true })
  })

  test('names .windsurf in the project, opens and imports there, and leaves no .codeium folder', async () => {
    const row = await waitFor(async () => (await findAll('//aside//button[contains(., "Windsurf")]'))?.[0], { what: 'the Windsurf row' })
    await row.click()
    await find(`//p[normalize-space(.)=${JSON.stringify(path.join(home, '.codeium/windsurf'))}]`)
    await countIs('skills', '1')

    await find('//button[normalize-space(.)="Projects"]').then((b) => b.click())
    await waitFor(async () => (await present(card())) === 1, { what: 'the project card' })
    await find(`${card()}/button[1]`).then((b) => b.click())
    await find('//p[normalize-space(.)="No .windsurf folder in this project"]')
    await find('//button[@aria-label="Open config folder"]').then((b) => b.click())
    await waitFor(() => app.opened().includes(path.join(project, '.windsurf')), { what: 'the file manager' })
    assert.deepEqual(fs.readdirSync(project), ['.windsurf'])

    await find('//button[normalize-space(.)="← Back"]').then((b) => b.click())
    await find(`${card()}/button[1]`).then((b) => b.click())
    await countIs('skills', '0')
    const skills = await find('//*[@data-category="skills"]')
    await app.driver.actions().move({ origin: skills }).perform()
    await skills.findElement(By.xpath('.//button[normalize-space(.)="Import"]')).click()
    const dialog = await waitFor(async () => (await findAll('//*[@role="dialog"]'))?.[0], { what: 'the import dialog' })
    const lint = await waitFor(async () => (await dialog.findElements(By.xpath('.//button[@aria-pressed][contains(., "lint")]')))[0], {
      what: 'the personal skill',
    })
    await lint.click()
    await dialog.findElement(By.xpath('.//button[normalize-space(.)="Import (1)"]')).click()
    await waitFor(async () => (await findAll('//*[@role="dialog"]'))?.length === 0, { what: 'the dialog to close' })
    await countIs('skills', '1')

    // On disk: the copy lies where a project install of Windsurf writes, and nothing else appeared.
    assert.match(fs.readFileSync(path.join(project, '.windsurf/rules/lint/SKILL.md'), 'utf8'), /name: lint/)
    assert.deepEqual(fs.readdirSync(project), ['.windsurf'])
    assert.deepEqual(fs.readdirSync(path.join(project, '.windsurf')), ['rules'])
    assert.ok(!fs.existsSync(path.join(project, '.codeium')))
    assert.ok(fs.existsSync(path.join(home, '.codeium/windsurf/rules/lint/SKILL.md')))
  })

  test('the playground lists the imported skill from the same folder and creates nothing', async () => {
    await app.open('/playground')
    // The only tool found, so it is chosen by itself.
    await waitFor(async () => (await present('//nav//button[@aria-label="Windsurf"][@aria-pressed="true"]')) === 1, {
      what: 'Windsurf chosen',
    })
    const rows = '//*[@data-testid="skill-row"]'
    await waitFor(async () => (await findAll(rows))?.length === 1, { what: 'the personal skill' })
    const projects = await find('//*[@data-testid="skills-panel"]//button[normalize-space(.)="Projects"]')
    // WebDriver refuses a click on this panel's switch as not interactable; a script click does what the user's does.
    await app.driver.executeScript('arguments[0].click()', projects)
    await waitFor(async () => (await findAll(rows))?.length === 2, { what: 'the personal and the project copy' })
    const texts = await Promise.all((await findAll(rows)).map((r) => r.getAttribute('textContent')))
    assert.deepEqual(texts.sort(), ['lintPersonal', 'lintProjects'])
    assert.deepEqual(fs.readdirSync(project), ['.windsurf'])
    assert.deepEqual(fs.readdirSync(path.join(project, '.windsurf/rules')), ['lint'])
  })
})

// The skill detail does not detect the tools after an install; the skills manager does when it opens.
describe('skills manager after an install from the skill detail', () => {
  let app
  const $$ = (css) => app.driver.findElements(By.css(css))
  const text = (css) => app.driver.executeScript('return document.querySelector(arguments[0])?.textContent ?? ""', css)
  const click = async (el) => app.driver.executeScript('arguments[0].click()', await el)

  before(async () => {
    app = await startApp()
    fs.mkdirSync(path.join(app.home, '.claude'))
    await app.open('/')
    await app.signIn()
    await (await waitFor(async () => (await $$('nav a[href="/favorites"]'))[0], { what: 'the favorites entry' })).click()
  })
  after(async () => {
    await app?.close()
  })

  test('the tool list counts the skill just installed, as the disk does', async () => {
    const card = await waitFor(async () => (await $$('[data-testid=favorite-card] h2 button'))[0], { what: 'a favorite' })
    await card.click()
    const dialog = await waitFor(async () => (await $$('[data-testid=skill-detail]'))[0], { what: 'the dialog' })
    await click(dialog.findElement(By.xpath('.//footer//label[normalize-space(.)="Claude Code"]')))
    await click(dialog.findElement(By.xpath('.//footer//button[normalize-space(.)="Install"]')))
    const confirm = await waitFor(async () => (await $$('[data-testid=install-confirm]'))[0], { what: 'the confirmation' })
    await click(confirm.findElement(By.xpath('.//button[normalize-space(.)="Install"]')))
    await waitFor(async () => (await $$('[data-testid=skill-detail]')).length === 0, { what: 'the install' })
    const skills = path.join(app.home, '.claude/skills')
    const onDisk = fs.readdirSync(skills).filter((name) => fs.existsSync(path.join(skills, name, 'SKILL.md')))
    assert.equal(onDisk.length, 1)

    // Through the sidebar, as a user goes: a reload would detect at start anyway.
    await (await app.driver.findElement(By.css('nav a[href="/installed"]'))).click()
    const row = () => app.driver.findElement(By.xpath('//aside//button[contains(., "Claude Code")]')).then((r) => r.getText(), () => '')
    await waitFor(async () => (await text('[data-testid=count-skills]')) === '1', { what: 'the Skills card' })
    await waitFor(async () => /\b1 item\b/.test(await row()), { what: 'the tool list' })
    assert.deepEqual(await app.axe(), [])
  })
})
