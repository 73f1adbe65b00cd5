// Toasts on a desktop without a Secret Service (a session bus that offers none and starts none):
// the sign-in's storage notice, the welcome over it and the notice shown again each close by
// themselves, and nothing is left over the batch bar.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'
import { By } from 'selenium-webdriver'
import { startApp, waitFor } from '../harness.mjs'

const NOTICE = 'Secure storage is unavailable: you will be asked to sign in again next time'
const WELCOME = 'Welcome, Ada Lovelace!'

// A session bus of the test's own with no service folders, so nothing can be started on demand.
async function busWithoutServices(dir) {
  const config = path.join(dir, 'bus.conf')
  fs.writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
  )
  const daemon = spawn('dbus-daemon', ['--nofork', '--print-address=1', `--config-file=${config}`], { stdio: ['ignore', 'pipe', 'ignore'] })
  let printed = ''
  daemon.stdout.on('data', (chunk) => (printed += chunk))
  const address = await waitFor(() => printed.includes('\n') && printed.trim(), { what: 'the session bus address' })
  return { address, stop: () => daemon.kill() }
}

describe('toasts without a Secret Service', () => {
  let dir
  let bus
  let app
  let driver
  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-e2e-bus-'))
    bus = await busWithoutServices(dir)
    app = await startApp({ env: { LANG: 'en_US.UTF-8', LANGUAGE: 'en', DBUS_SESSION_BUS_ADDRESS: bus.address } })
    driver = app.driver
    fs.mkdirSync(path.join(app.home, '.claude'), { recursive: true })
    await app.open('/')
  })
  after(async () => {
    await app?.close()
    bus?.stop()
    if (dir) fs.rmSync(dir, { recursive: true, force: true })
  })

  const xpathText = (text) => `normalize-space(.)=${JSON.stringify(text)}`

  test('the notice, the welcome and the notice again each close by themselves; "Install All" stays free', async () => {
    await app.recordToasts()
    await app.signIn()
    await app.waitToast(WELCOME)
    // While they come and go, pick a skill: the batch bar sits in the toasts' corner.
    await app.click(By.xpath(`//button[${xpathText('Select')}]`), 'the Select button')
    await app.click(By.css('[data-testid="skill-row"]'), 'a skill row')
    const install = await waitFor(
      async () => (await driver.findElements(By.xpath(`//*[@data-testid="batch-bar"]//button[${xpathText('Install All')}]`)))[0],
      { what: 'the batch bar' },
    )
    // Gone by themselves: nobody clicks them.
    await app.settle()

    const shown = await driver.executeScript('return window.__toasts')
    const sequence = shown.filter((text, i) => text !== shown[i - 1])
    assert.deepEqual(sequence, [NOTICE, WELCOME, NOTICE])
    const onTop = await driver.executeScript(
      `const r = arguments[0].getBoundingClientRect()
       const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)
       return arguments[0].contains(hit)`,
      install,
    )
    assert.equal(onTop, true, '"Install All" is not covered')
    assert.match(app.log(), /Secret Service unavailable/)
    assert.deepEqual(await app.axe(), [])
  })
})
