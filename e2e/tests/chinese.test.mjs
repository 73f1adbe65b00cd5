import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, beforeEach, describe, test } from 'node:test'
import { By } from 'selenium-webdriver'
import { startApp, waitFor } from '../harness.mjs'
import { agentHome } from '../stand-ins/home.mjs'

// Walks every page and the main dialogs with the interface in Chinese on an English system, and fails
// on English that the app itself wrote. What is data is told apart by where it came from, not by a list:
//  - text equal to (or built around) a string the app was given: the sample server's data, the skills
//    on disk, the tool names the back end reports;
//  - Latin words that the Chinese texts use themselves (brand and technical names such as "Claude Code");
//  - identifiers, paths, versions and keys (tokens holding digits, "/", ".", "_", "@" ...);
//  - code, terminals, editors and documents marked translate="no".
// A server value that the app has an English text for ("testing", "unlisted") is the app's to translate.

const root = path.resolve(import.meta.dirname, '../..')

function walkFiles(dir, keep, found = []) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (entry.name === 'node_modules' || entry.name === 'dist') continue
    const full = path.join(dir, entry.name)
    if (entry.isDirectory()) walkFiles(full, keep, found)
    else if (keep(full)) found.push(full)
  }
  return found
}

function strings(value, into) {
  if (typeof value === 'string') into.add(value.trim())
  else if (Array.isArray(value)) value.forEach((v) => strings(v, into))
  else if (value && typeof value === 'object') Object.values(value).forEach((v) => strings(v, into))
  return into
}

function flatten(tree, prefix, into) {
  for (const [k, v] of Object.entries(tree)) {
    if (typeof v === 'string') into.set(`${prefix}.${k}`, v)
    else flatten(v, `${prefix}.${k}`, into)
  }
  return into
}

// Every text of one language, by full key.
function appTexts(lang) {
  const texts = new Map()
  const files = walkFiles(path.join(root, 'frontend'), (f) => f.includes(`/locales/${lang}/`) && f.endsWith('.json'))
  for (const file of files) flatten(JSON.parse(fs.readFileSync(file, 'utf8')), path.basename(file).split('.')[0], texts)
  return texts
}

const latinRuns = (text) => text.match(/[A-Za-z]+/g) ?? []

const en = appTexts('en')
const zh = appTexts('zh')
// Latin words the Chinese translation uses itself.
const zhWords = new Set([...zh.values()].flatMap((text) => latinRuns(text.replace(/\{\{[^}]*\}\}/g, ' '))).map((w) => w.toLowerCase()))
// English texts that Chinese says otherwise: shown on a Chinese page, they are untranslated.
const englishOnly = new Set(
  [...en].filter(([key, text]) => zh.has(key) && zh.get(key) !== text && /[A-Za-z]{2}/.test(text)).map(([, text]) => text.trim().toLowerCase()),
)

// Skills on disk, beside the sample server's data.
const DISK_SKILLS = [
  { folder: 'alpha', name: 'Alpha', description: 'First of the local skills' },
  { folder: 'beta', name: 'Beta', description: 'Second of the local skills' },
]

function sampleData() {
  const data = new Set()
  const dir = path.join(root, 'dev/fake-server/data')
  for (const file of walkFiles(dir, (f) => f.endsWith('.json'))) strings(JSON.parse(fs.readFileSync(file, 'utf8')), data)
  for (const skill of DISK_SKILLS) strings(skill, data)
  return data
}

// Runs in the page: the visible texts (and field hints) outside code and marked data, each once.
const COLLECT = `
  const skip = 'script, style, code, pre, kbd, samp, textarea, svg, .xterm, [contenteditable="true"], [translate="no"]'
  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden'
  const out = new Set()
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT)
  while (walker.nextNode()) {
    const node = walker.currentNode
    const el = node.parentElement
    const text = node.nodeValue.replace(/\\s+/g, ' ').trim()
    if (text && /[A-Za-z]/.test(text) && el && !el.closest(skip) && shown(el)) out.add(text)
  }
  for (const field of document.querySelectorAll('[placeholder]')) {
    if (!field.closest(skip) && shown(field) && /[A-Za-z]/.test(field.placeholder)) out.add(field.placeholder.trim())
  }
  return [...out]`

function englishOf(text, data, dataByLength) {
  if (englishOnly.has(text.toLowerCase())) return text
  if (data.has(text)) return null
  let rest = text
  for (const d of dataByLength) if (rest.includes(d)) rest = rest.split(d).join(' ')
  const words = rest
    .split(/\s+/)
    .filter((token) => !/[0-9/\\._@:#=<>{}$~+]/.test(token))
    .flatMap(latinRuns)
    .filter((w) => !zhWords.has(w.toLowerCase()))
  return words.length > 0 ? text : null
}

describe('the app in Chinese', () => {
  let app
  let home
  let data
  let dataByLength
  const $$ = (css) => app.driver.findElements(By.css(css))
  const bodyText = () => app.driver.executeScript('return document.body.innerText')

  // Waits for the view to settle (nothing loading), then lists the English it shows.
  async function english(what) {
    await waitFor(
      async () => {
        const text = await bodyText()
        return !text.includes('加载中') && (await $$('.animate-spin')).length === 0
      },
      { timeout: 20000, what: `${what} to finish loading` },
    )
    const texts = await app.driver.executeScript(COLLECT)
    return texts.map((t) => englishOf(t, data, dataByLength)).filter(Boolean)
  }

  // Waits for `ready`; a view that never gets there is described by what it shows instead.
  async function until(ready, what) {
    try {
      await waitFor(async () => (await $$(ready)).length > 0, { timeout: 20000, what })
    } catch (e) {
      throw new Error(`${e.message}; the page shows: ${(await bodyText()).slice(0, 1500)}`)
    }
  }

  async function go(route, ready) {
    await (await app.driver.findElement(By.css(`nav a[href="${route}"]`))).click()
    await until(ready, `the page ${route}`)
  }

  before(async () => {
    // No agent installed, so the set-up wizard has something to say.
    const made = agentHome({ withAgent: false })
    home = made.home
    for (const skill of DISK_SKILLS) {
      const dir = path.join(home, '.claude', 'skills', skill.folder)
      fs.mkdirSync(dir, { recursive: true })
      fs.writeFileSync(path.join(dir, 'SKILL.md'), `---\nname: ${skill.name}\ndescription: ${skill.description}\n---\n# ${skill.name}\n`)
    }
    fs.mkdirSync(path.join(home, '.cursor'))
    app = await startApp({ home, env: made.env })
    await app.open('/')

    data = sampleData()
    // Names of the files and folders on disk, as the explorer shows them.
    for (const tool of ['.claude', '.cursor']) for (const entry of fs.readdirSync(path.join(home, tool), { recursive: true })) data.add(path.basename(entry))
    // The tools and the programs the set-up checks are named by the back end.
    for (const command of ['detect_tools', 'check_dependencies']) strings((await app.invoke(command, {})).ok, data)
    dataByLength = [...data].filter((d) => d.length >= 3 && /[A-Za-z]/.test(d)).sort((a, b) => b.length - a.length)

    await app.signIn()
    await waitFor(async () => (await $$('[data-testid="account-button"]')).length > 0, { what: 'the signed-in user' })
    await waitFor(async () => (await $$('[role="dialog"]')).length === 0, { what: 'the sign-in dialog to close' })

    // Chinese, chosen in the settings as a user does.
    await go('/settings', 'aside nav button')
    await (await $$('aside nav button'))[4].click()
    const chinese = await waitFor(async () => (await app.driver.findElements(By.xpath('//button[normalize-space()="中文"]')))[0], {
      what: 'the language choice',
    })
    await chinese.click()
    await waitFor(async () => (await bodyText()).includes('外观'), { what: 'the Chinese interface' })
    // The welcome notice was written in English, before the switch.
    for (const close of await $$('[role="alert"] button')) await close.click()
  })
  // A check that failed with its dialog open leaves the next one a clear page.
  beforeEach(async () => {
    await app?.closeDialogs()
  })
  after(async () => {
    await app?.close()
    fs.rmSync(home, { recursive: true, force: true })
  })

  test('discover and a skill in detail', async () => {
    await go('/', '[data-testid="skill-row"]')
    assert.deepEqual(await english('discover'), [])
    await (await $$('[data-testid="skill-row"] [data-testid="skill-name"]'))[0].click()
    await until('[role="dialog"]', 'the skill detail')
    assert.deepEqual(await english('the skill detail'), [])
    await app.closeDialogs()
  })

  test('marketplace and a preview', async () => {
    await go('/marketplace', '[data-testid="marketplace-grid"] [data-testid="skill-card"]')
    assert.deepEqual(await english('the marketplace'), [])
    await (await app.driver.findElement(By.xpath('//main//button[normalize-space()="预览"]'))).click()
    await waitFor(async () => (await $$('[role="dialog"]')).length > 0, { what: 'the preview' })
    assert.deepEqual(await english('the preview'), [])
    await app.closeDialogs()
  })

  test('favorites and collections', async () => {
    await go('/favorites', '[data-testid="favorite-card"]')
    assert.deepEqual(await english('favorites'), [])
    await go('/collections', '[data-testid="collection-card"]')
    await (await $$('[data-testid="collection-card"] button'))[0].click()
    await waitFor(async () => (await $$('[data-testid="collection-skill"]')).length > 0, { what: 'the collection skills' })
    assert.deepEqual(await english('collections'), [])
  })

  test('installed skills, sync and create', async () => {
    await go('/installed', 'button[data-category="skills"]')
    assert.deepEqual(await english('the tools'), [])
    await (await app.driver.findElement(By.css('button[data-category="skills"]'))).click()
    await waitFor(async () => (await bodyText()).includes('alpha'), { what: 'the installed skills' }).catch(async (e) => {
      throw new Error(`${e.message}; the page shows: ${(await bodyText()).slice(0, 1500)}`)
    })
    assert.deepEqual(await english('the skills of a tool'), [])
    await app.closeDialogs()
    await go('/sync', '[data-testid="source-card"]')
    assert.deepEqual(await english('sync'), [])
    await go('/create', '[data-testid="create-page"]')
    assert.deepEqual(await english('create'), [])
  })

  test('my skills and a version history', async () => {
    await go('/my-skills', '[data-testid="my-skill-card"]')
    await waitFor(async () => (await $$('[data-testid="sync-status"]')).length === 2, { what: 'the sync states' })
    assert.deepEqual(await english('my skills'), [])
    await (await $$('[data-testid="my-skill-card"] button[title="历史"]'))[0].click()
    await waitFor(async () => (await $$('[role="dialog"]')).length > 0, { what: 'the version history' })
    assert.deepEqual(await english('the version history'), [])
    await app.closeDialogs()
  })

  test('the playground and its set-up wizard', async () => {
    await go('/playground', '[data-testid="skills-panel"]')
    // Without the agent the wizard opens by itself.
    await until('[data-testid="setup-wizard"] [data-testid="dependency-row"]', 'the set-up wizard')
    assert.deepEqual(await english('the playground and its set-up wizard'), [])
    await app.closeDialogs()
  })

  test('the words that name the system, count things and label controls', async () => {
    // Read in the page: the explorer draws its rows anew while it loads.
    const text = (css) => app.driver.executeScript('return document.querySelector(arguments[0])?.innerText ?? ""', css)
    // The explorer on Linux names the file manager, counts with its one form, and translates a known category.
    const gamma = path.join(home, '.claude', 'skills', 'gamma')
    fs.mkdirSync(gamma, { recursive: true })
    fs.writeFileSync(path.join(gamma, 'SKILL.md'), '---\nname: Gamma\ncategory: development\n---\n# Gamma\n')
    await go('/installed', 'button[data-category="skills"]')
    await (await app.driver.findElement(By.css('button[data-category="skills"]'))).click()
    await until('[data-testid="explorer-tree"] button', 'the explorer')
    const openFolder = await app.driver.findElement(By.css('[role="dialog"] button[aria-label="在文件管理器中打开"]'))
    assert.equal(await openFolder.getAttribute('title'), '在文件管理器中打开')
    await waitFor(async () => /^\d+ 个文件 · \d+ 个文件夹$/.test(await text('[data-testid="explorer-counts"]')), { what: 'the counts in Chinese' })
    await (await app.driver.findElement(By.xpath('//*[@data-testid="explorer-tree"]//button[normalize-space()="gamma"]/following::button[normalize-space()="SKILL.md"][1]'))).click()
    await waitFor(async () => (await text('[data-testid="explorer-preview"]')).includes('Gamma'), { what: 'the preview of gamma' })
    const badge = await app.driver.findElement(By.xpath('//*[@data-testid="explorer-preview"]//span[normalize-space()="开发"]'))
    assert.ok(await badge.isDisplayed(), 'the category badge')
    await app.closeDialogs()

    // The editor's toolbar: every tooltip in Chinese, the keys aside.
    await go('/create', '[data-testid="create-page"]')
    await until('.w-md-editor-toolbar button[data-name="bold"]', "the editor's toolbar")
    const titles = await app.driver.executeScript(
      'return [...document.querySelectorAll(".w-md-editor-toolbar button[title]")].map((b) => [b.title, b.getAttribute("aria-label")])',
    )
    assert.ok(titles.length >= 10, JSON.stringify(titles))
    assert.deepEqual(titles.find(([title]) => title.startsWith('粗体')), ['粗体 (ctrl + b)', '粗体 (ctrl + b)'])
    assert.deepEqual(titles.filter(([title]) => /[A-Za-z]{3}/.test(title.replace(/\((ctrl|shift|[ +])[^)]*\)/, ''))), [])

    // The wallet: one sign before the amount, four decimals, then the currency.
    await go('/settings', 'aside nav button')
    await (await $$('aside nav button'))[3].click()
    // The section may draw the amount more than once while the account loads: read it settled.
    let wallet = ''
    await waitFor(async () => /^\$\d[\d,]*\.\d{4} USD$/.test((wallet = await text('[data-testid="wallet-amount"]'))), {
      what: 'the wallet in one currency sign and four decimals',
    }).catch((e) => assert.fail(`${e.message}; last seen: "${wallet}"`))

    // The set-up wizard's terminal names its input field in Chinese.
    await go('/playground', '[data-testid="skills-panel"]')
    await until('[data-testid="setup-terminal"] textarea', 'the terminal')
    assert.equal(await (await app.driver.findElement(By.css('[data-testid="setup-terminal"] textarea'))).getAttribute('aria-label'), '终端输入')
    await app.closeDialogs()
  })

  test('every settings section', async () => {
    await go('/settings', 'aside nav button')
    for (const [i, ready] of ['main', '[data-testid="figure-Plan"], [data-testid^="figure-"]', '[data-testid="week-chart"]', '[data-testid="wallet-amount"]', 'main'].entries()) {
      await (await $$('aside nav button'))[i].click()
      await waitFor(async () => (await $$(ready)).length > 0, { timeout: 15000, what: `settings section ${i}` })
      assert.deepEqual(await english(`settings section ${i}`), [])
    }
  })
})
