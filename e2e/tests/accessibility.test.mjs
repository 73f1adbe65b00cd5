import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { STRUCTURE_RULES, startApp, waitFor } from '../harness.mjs'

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

  // Pages beside the sidebar's landmarks with landmarks of their own, and pages of cards under a title.
  // The playground has no tool here: the page shows its placeholder where the session would be.
  const pages = [
    { route: '/settings', shown: 'main nav button' },
    { route: '/create', shown: '[data-testid=create-page] aside' },
    { route: '/playground', shown: 'main svg.lucide-play' },
    { route: '/marketplace', signedIn: true, shown: '[data-testid=marketplace-grid] h3' },
  ]
  for (const { route, signedIn, shown } of pages)
    test(`${route} names its landmarks apart, and its headings start at the first level without skipping one`, async () => {
      await app.open(route)
      if (signedIn && !(await app.driver.executeScript('return !!document.querySelector("nav a[href=\'/my-skills\']")'))) await app.signIn()
      await waitFor(() => app.driver.executeScript('return !!document.querySelector(arguments[0])', shown), { what: `${route} drawn`, timeout: 15000 })
      assert.deepEqual(await app.axe(null, { rules: STRUCTURE_RULES }), [])
    })
})
