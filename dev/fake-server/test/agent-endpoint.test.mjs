// The agent endpoint's stand-in: one status for each kind of key.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startServer } from '../testing.mjs'

let origin
let close

before(async () => {
  ;({ origin, close } = await startServer())
})
after(() => close())

test('model list answers by key', async () => {
  const cases = [
    ['sk-good', 200],
    ['sk-low-balance-1', 402],
    ['sk-invalid-1', 401],
    ['', 401],
    ['sk-error-1', 500],
  ]
  for (const [key, status] of cases) {
    const res = await fetch(`${origin}/api/v1/anthropic/models`, {
      headers: { 'x-api-key': key, 'anthropic-version': '2023-06-01' },
    })
    assert.equal(res.status, status, key)
  }
})
