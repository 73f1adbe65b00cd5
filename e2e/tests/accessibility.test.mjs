import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startApp } from '../harness.mjs'

describe('accessibility of the shell', () => {
  let app
  before(async () => {
    app = await startApp()
  })
  after(() => app?.close())

  test('the settings page has no serious or critical axe violation', async () => {
    await app.open('/settings')
    assert.deepEqual(await app.axe(), [])
  })
})
