// Test hook: `POST /__test/hostile-records` with `{on: true}` makes the record routes answer as a
// hostile server would: entries of every wrong kind beside the sound ones, fields of the wrong
// kind. `{on: false}` (or a reset) ends it.
import { sendJson } from '../util.mjs'
import { bodyJson } from '../session.mjs'

export const hostileRecords = (ctx) => ctx.state.hostileRecords === true

// What a hostile server puts in front of a list's sound entries.
export const HOSTILE_ENTRIES = [null, 1, 'a', { id: {}, name: null }]

export const routes = [
  {
    method: 'POST',
    path: '/__test/hostile-records',
    handler(req, res, ctx) {
      ctx.state.hostileRecords = bodyJson(ctx)?.on === true
      sendJson(res, 200, { ok: true })
    },
  },
]
