// The agent endpoint's stand-in: one status for each kind of key.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from '../server.mjs'

let server
let origin

before(async () => {
  server = await createServer()
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  origin = `http://127.0.0.1:${server.address().port}`
})
after(() => server.close())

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
