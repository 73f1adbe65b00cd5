// Test hooks for the favorites and collections pages.
import { sendJson } from '../util.mjs'
import { endAllSessions } from '../session.mjs'

export const routes = [
  {
    // Every session ends: the next request answers 401 and its refresh is refused.
    method: 'POST',
    path: '/__test/expire-session',
    handler(req, res, ctx) {
      endAllSessions(ctx.state)
      sendJson(res, 200, { ok: true })
    },
  },
]
