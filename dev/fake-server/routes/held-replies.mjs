// Test hook: `POST /__test/held-replies` with `{push, storage, files}`, each "silent" or "trickle",
// makes the next push, signed upload PUT or file registration answer so: "silent" takes the body
// and never answers, "trickle" sends the headers, then a blank every second for 15 s, then the
// reply (blanks before JSON are allowed). `storageReadPace` (bytes a second) makes the next signed
// upload's body be read that slowly. Each holds for one request; a reset ends them all.
import { sendJson } from '../util.mjs'
import { bodyJson } from '../session.mjs'

const KINDS = ['push', 'storage', 'files']
const SILENT_MS = 10 * 60 * 1000
const TRICKLE_MS = 15_000
const DRIP_MS = 1000

function take(ctx, kind, how) {
  const held = ctx.state.heldReplies
  if (held?.[kind] !== how) return false
  delete held[kind]
  return true
}

/** True when this request is to go unanswered: it is then held open until the client goes away. */
export function heldSilent(ctx, kind, res) {
  if (!take(ctx, kind, 'silent')) return false
  const timer = setTimeout(() => res.end(), SILENT_MS)
  res.on('close', () => clearTimeout(timer))
  return true
}

/** Sends the reply, trickled in when a test asked for it. */
export function sendHeld(ctx, kind, res, status, body, contentType = 'application/json; charset=utf-8') {
  const text = typeof body === 'string' ? body : JSON.stringify(body)
  if (!take(ctx, kind, 'trickle')) {
    res.writeHead(status, { 'Content-Type': contentType })
    return res.end(text)
  }
  res.writeHead(status, { 'Content-Type': contentType })
  const started = Date.now()
  const drip = setInterval(() => {
    if (Date.now() - started < TRICKLE_MS) return void res.write(' ')
    clearInterval(drip)
    res.end(text)
  }, DRIP_MS)
  res.on('close', () => clearInterval(drip))
}

/** The pace at which this request's body is to be read, when a test asked for one. */
export function takeReadPace(state, method, pathname) {
  const held = state.heldReplies
  if (!held?.storageReadPace || method !== 'PUT' || !pathname.startsWith('/storage/upload/')) return undefined
  const pace = held.storageReadPace
  delete held.storageReadPace
  return pace
}

export const routes = [
  {
    method: 'POST',
    path: '/__test/held-replies',
    handler(req, res, ctx) {
      const body = bodyJson(ctx) ?? {}
      ctx.state.heldReplies = Object.fromEntries(KINDS.filter((k) => body[k] === 'silent' || body[k] === 'trickle').map((k) => [k, body[k]]))
      if (Number(body.storageReadPace) > 0) ctx.state.heldReplies.storageReadPace = Number(body.storageReadPace)
      sendJson(res, 200, { ok: true })
    },
  },
]
