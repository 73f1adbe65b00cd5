import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'
import { By } from 'selenium-webdriver'
import { agentHome } from '../stand-ins/home.mjs'
import { STRUCTURE_RULES, startApp, waitFor } from '../harness.mjs'
import { FOCUS_RING, looksHelpers, scrollByKeys } from '../looks.mjs'

function writeSkill(dir, name) {
  fs.mkdirSync(path.join(dir, name), { recursive: true })
  fs.writeFileSync(path.join(dir, name, 'SKILL.md'), `---\nname: ${name}\n---\n# ${name}\n`)
}

function writeAgentConfig(home) {
  fs.mkdirSync(path.join(home, '.vantorel'))
  fs.writeFileSync(
    path.join(home, '.vantorel', 'config.json'),
    JSON.stringify({ anthropic_base_url: 'http://127.0.0.1:1/api/v1/anthropic', anthropic_api_key: 'vk_live_e2e-key-0123456789' }),
  )
}

describe('playground', () => {
  let app
  let home
  const $$ = (css) => app.driver.findElements(By.css(css))
  const byText = (tag, text) => app.driver.findElement(By.xpath(`//${tag}[normalize-space(.)=${JSON.stringify(text)}]`))
  const pageText = () => app.driver.executeScript('return document.querySelector("main")?.innerText ?? document.body.innerText')

  before(async () => {
    const setup = agentHome()
    home = setup.home
    const skills = path.join(home, '.cursor', 'skills')
    writeSkill(skills, 'alpha')
    writeSkill(skills, 'beta')
    fs.mkdirSync(path.join(skills, 'no-skill-here'))
    fs.writeFileSync(path.join(skills, 'loose.md'), '# not a skill')
    fs.mkdirSync(path.join(home, '.claude', 'skills'), { recursive: true })
    writeAgentConfig(home)
    app = await startApp({ home, env: setup.env })
    await app.open('/playground')
  })
  after(async () => {
    await app?.close()
    if (home) fs.rmSync(home, { recursive: true, force: true })
  })

  test('runs a task with two skills, answers the question, shows the reply and the file, and cleans up', async () => {
    const cursor = await waitFor(async () => (await $$('button[aria-label="Cursor"]'))[0], { what: 'the Cursor rail button' })
    await cursor.click()
    await waitFor(async () => (await $$('[data-testid="skill-row"]')).length === 2, { what: 'the two skills', timeout: 15000 })
    for (const row of await $$('[data-testid="skill-row"]')) await row.click()
    await waitFor(async () => (await app.driver.findElement(By.css('[data-testid="skills-counter"]')).getText()) === '2/2', { what: 'both ticked' })
    assert.deepEqual(JSON.parse(await app.driver.executeScript('return localStorage.getItem("vantorel_playground_skills")')).length, 2)
    assert.match(await pageText(), /2 skills active/)

    const task = `summarise it's "notes" $HOME`
    const field = await app.driver.findElement(By.css('input[placeholder^="Describe your task"]'))
    await field.sendKeys(task)
    await byText('button', 'Run').click()

    await waitFor(async () => (await $$('[data-testid="question-card"]')).length === 1, { what: 'the question', timeout: 20000 })
    assert.match(await pageText(), /stand-in-model/)
    await byText('span', 'Short').click()
    await byText('button', 'Submit').click()
    await waitFor(async () => /Answer noted: Short\. Done\./.test(await pageText()), { what: 'the reply', timeout: 20000 })
    await waitFor(async () => (await app.driver.findElements(By.xpath("//button[normalize-space(.)='Stop']"))).length === 0, { what: 'the run to end' })
    const text = await pageText()
    assert.match(text, /Format: Short/)
    assert.doesNotMatch(text, /plain text, not an event/)

    // The file it wrote is listed and opens in the panel.
    const artifact = await waitFor(async () => (await $$('[data-testid="artifacts-panel"] button[title$="notes.md"]'))[0], { what: 'the artifact' })
    await artifact.click()
    await waitFor(async () => /Written by the stand-in agent/.test(await pageText()), { what: 'the artifact text' })

    // What the agent was given: the task as one argument, the key in its environment only,
    // a private working folder, and both skills as temporary copies that are gone afterwards.
    const [start, answer] = fs.readFileSync(path.join(home, 'agent.log'), 'utf8').trim().split('\n').map((l) => JSON.parse(l))
    assert.equal(start.args.at(-1), task)
    assert.deepEqual(start.args.slice(0, 6), ['--print', '--output-format', 'stream-json', '--verbose', '--permission-mode', 'acceptEdits'])
    assert.equal(start.env.ANTHROPIC_API_KEY, 'vk_live_e2e-key-0123456789')
    assert.match(start.cwd, /vantorel-run-/)
    assert.ok(!start.cwd.startsWith(home + '/') || start.cwd.includes('vantorel-run-'))
    assert.deepEqual(start.skillsAtStart.map((s) => s.replace(/-\d+$/, '')), ['vantorel-alpha', 'vantorel-beta'])
    assert.deepEqual(JSON.parse(answer.answer), { type: 'user_input', tool_use_id: 'tu-ask', answers: { Format: 'Short' } })
    await waitFor(() => fs.readdirSync(path.join(home, '.claude', 'skills')).length === 0, { what: 'the temporary skills to go' })
    fs.rmSync(start.cwd, { recursive: true, force: true })

    // The reply's code block is wider than the transcript: the keys scroll it, its copy button stays.
    assert.deepEqual(await scrollByKeys(app, '[data-testid=assistant-message] .vt-code-block'), { tabIndex: 0, name: 'bash code block' })
    const copy = 'const b = document.activeElement.parentElement.querySelector("button[aria-label=Copy]"); return b && getComputedStyle(b.parentElement).opacity'
    assert.equal(await app.driver.executeScript(copy), '1', 'the copy button shows while the block has the focus')
    assert.deepEqual(await app.axe(), [])
    assert.deepEqual(await app.axe(null, { rules: STRUCTURE_RULES }), [])
  })

  test('the copy button over a reply stays clear of its text and inside the transcript', async () => {
    // The run above left replies at the transcript's top and below; a one-line reply ends its line at its right edge.
    const replies = await $$('[data-testid=assistant-message]')
    assert.ok(replies.length >= 2, 'the replies of the run')
    const geometry = `
      const reply = arguments[0]
      const button = reply.querySelector(':scope > div > button[aria-label=Copy]')
      if (!button) return null
      const box = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom })
      const text = []
      const walk = document.createTreeWalker(reply.querySelector('[data-testid=markdown]'), NodeFilter.SHOW_TEXT)
      const range = document.createRange()
      for (let node = walk.nextNode(); node; node = walk.nextNode()) {
        range.selectNodeContents(node)
        for (const r of range.getClientRects()) if (r.width > 0) text.push(box(r))
      }
      return { button: box(button.getBoundingClientRect()), text, reply: box(reply.getBoundingClientRect()),
               view: box(document.querySelector('[data-testid=transcript]').getBoundingClientRect()) }`
    const overlaps = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5
    let reaching = 0
    for (const reply of replies) {
      await app.driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', reply)
      await app.driver.actions().move({ origin: reply }).perform()
      const seen = await waitFor(() => app.driver.executeScript(geometry, reply), { what: 'the copy button of a reply' })
      const first = seen.text.filter((r) => r.top - seen.text[0].top < 2)
      if (Math.max(...first.map((r) => r.right)) > seen.button.left) reaching++
      assert.deepEqual(seen.text.filter((r) => overlaps(r, seen.button)), [], `the button covers no text: ${JSON.stringify(seen.button)}`)
      assert.ok(seen.button.top >= seen.view.top && seen.button.bottom <= seen.reply.top + 0.5, `the button sits above the reply, in view: ${JSON.stringify(seen)}`)
    }
    assert.ok(reaching > 0, 'a first line runs on under the button')
  })

  test('an insufficient balance reported by the agent shows the top-up toast', async () => {
    // The toast shows its text in capitals.
    const field = await app.driver.findElement(By.css('input[placeholder^="Describe your task"]'))
    await field.sendKeys('check the balance')
    await byText('button', 'Run').click()
    await waitFor(async () => /Minimum required: \$2\.50/i.test(await app.driver.executeScript('return document.body.innerText')), {
      what: 'the toast',
      timeout: 20000,
    })
  })

  test('a task larger than one program argument may be is refused with the reason, and nothing starts', async () => {
    const log = path.join(home, 'agent.log')
    const startsBefore = fs.readFileSync(log, 'utf8').trim().split('\n').length
    // Typing 140 KB key by key would take minutes: the field gets it as a paste would.
    await app.driver.executeScript(
      `const field = document.querySelector('input[placeholder^="Describe your task"]')
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, 'x'.repeat(140 * 1024))
       field.dispatchEvent(new Event('input', { bubbles: true }))`,
    )
    // The toast of the test before may still cover the button for a moment.
    await app.click(By.xpath("//button[normalize-space(.)='Run']"), 'Run')
    await waitFor(async () => /Failed to start: The task is 140 KB, but the system lets one program argument hold at most 127 KB\./.test(await pageText()), {
      what: 'the refusal',
    })
    assert.equal(fs.readFileSync(log, 'utf8').trim().split('\n').length, startsBefore)
    await byText('button', 'Run')
  })

  // Both fields drew a transparent outline: only the caret showed where the focus was. Each draws
  // the ring round its box, in both themes.
  test('the task field and the skill search draw the focus ring round their boxes, in both themes', async () => {
    const looks = looksHelpers(app)
    const ring = (el) => app.driver.executeScript(FOCUS_RING, el)
    for (const theme of ['light', 'dark']) {
      await looks.openAppearance()
      await looks.chooseTheme(theme)
      await app.open('/playground')
      for (const [what, css] of [
        ['the task field', 'input[placeholder^="Describe your task"]'],
        ['the skill search', 'input[placeholder="Search..."]'],
      ]) {
        const field = await waitFor(async () => (await $$(css))[0], { what })
        const box = await app.driver.executeScript('return arguments[0].parentElement', field)
        const idle = await ring(box)
        await field.click()
        await waitFor(() => app.driver.executeScript('return document.activeElement === arguments[0]', field), { what: `the focus on ${what}` })
        const focused = await waitFor(async () => {
          const look = await ring(box)
          return look.width >= 2 && look
        }, { what: `the ring round ${what} (${theme})`, timeout: 3000 }).catch(async () => ring(box))
        assert.ok(idle.width < 2 && focused.width >= 2, `${what} (${theme}): ${idle.look} / ${focused.look}`)
        await looks.shot(`focus-playground-${theme}-${what.split(' ').at(-1)}`)
      }
    }
  })
})

// The login shell only supplies the environment: under fish, with a profile that resets PATH
// and no locale named, the agent found on the app's PATH starts with the task as it was typed.
describe('playground under another login shell', { skip: !fs.existsSync('/usr/bin/fish') && 'fish is not installed' }, () => {
  let app
  let home
  const $$ = (css) => app.driver.findElements(By.css(css))
  const pageText = () => app.driver.executeScript('return document.body.innerText')

  before(async () => {
    const setup = agentHome()
    home = setup.home
    fs.mkdirSync(path.join(home, '.cursor', 'skills'), { recursive: true })
    fs.mkdirSync(path.join(home, '.config', 'fish'), { recursive: true })
    fs.writeFileSync(path.join(home, '.config', 'fish', 'config.fish'), 'set -gx PATH /usr/bin /bin\n')
    writeAgentConfig(home)
    app = await startApp({ home, env: { ...setup.env, SHELL: '/usr/bin/fish', LANG: '', LC_ALL: '', LC_CTYPE: '' } })
    await app.open('/playground')
  })
  after(async () => {
    await app?.close()
    if (home) fs.rmSync(home, { recursive: true, force: true })
  })

  test('a task full of quotes, backslashes and letters beyond ASCII, beginning with "-", reaches the agent whole', async () => {
    const cursor = await waitFor(async () => (await $$('button[aria-label="Cursor"]'))[0], { what: 'the Cursor rail button' })
    await cursor.click()
    const touched = path.join(home, 'touched')
    const task = `-n ünï it's "q" \\' \\\\ $HOME \`touch ${touched}\` $(touch ${touched}); touch ${touched} # \\`
    const field = await waitFor(async () => (await $$('input[placeholder^="Describe your task"]'))[0], { what: 'the task field' })
    await field.sendKeys(task)
    await app.driver.findElement(By.xpath("//button[normalize-space(.)='Run']")).click()
    await waitFor(async () => (await $$('[data-testid="question-card"]')).length === 1, { what: 'the question', timeout: 20000 })
    await app.click(By.xpath("//span[normalize-space(.)='Long']"), 'the answer Long')
    await app.click(By.xpath("//button[normalize-space(.)='Submit']"), 'Submit')
    await waitFor(async () => /Answer noted: Long\. Done\./.test(await pageText()), { what: 'the reply', timeout: 20000 })
    const [start] = fs.readFileSync(path.join(home, 'agent.log'), 'utf8').trim().split('\n').map((l) => JSON.parse(l))
    assert.deepEqual(start.args.slice(-2), ['--', task])
    assert.equal(fs.existsSync(touched), false)
    fs.rmSync(start.cwd, { recursive: true, force: true })
  })
})
