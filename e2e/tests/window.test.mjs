import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { startApp, waitFor } from '../harness.mjs'

let app
before(async () => {
  app = await startApp()
  await app.open('/settings')
})
after(async () => {
  await app?.close()
})

const visibleWindows = () => {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Vantorel Desktop$'], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean)
  } catch {
    return [] // xdotool exits 1 when nothing matches
  }
}

test('the window cannot be made smaller than 900 x 600', async () => {
  try {
    await app.driver.manage().window().setRect({ width: 500, height: 400 })
  } catch {
    /* the session may report the size it could not set */
  }
  const [width, height] = await app.driver.executeScript('return [window.innerWidth, window.innerHeight]')
  assert.ok(width >= 900 && height >= 600, `${width} x ${height}`)
  await app.driver.manage().window().setRect({ width: 1000, height: 700 })
  assert.deepEqual(await app.driver.executeScript('return [window.innerWidth, window.innerHeight]'), [1000, 700])
})

test('closing the window hides it and keeps the page with its state', async () => {
  await app.driver.executeScript('window.__kept = "still here"')
  const [main] = await waitFor(() => visibleWindows().length === 1 && visibleWindows(), { what: 'the window' })
  execFileSync(path.join(import.meta.dirname, '..', 'close_window.py'), [main])
  await waitFor(() => visibleWindows().length === 0, { what: 'the window to hide' })
  assert.equal(await app.driver.executeScript('return window.__kept'), 'still here')
  assert.equal(await app.driver.getCurrentUrl(), 'vantorel://localhost/settings')
  assert.deepEqual(await app.invoke('x', {}), { err: 'Command x not found', type: 'string' })
})
