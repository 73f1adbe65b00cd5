// Test hook: `POST /__test/huge-replies` with `{bytes: N}` makes the list routes (the catalog, the
// search, the public listing and the user's own skills) answer a reply of at least N bytes (300 MB
// when N is not given): ordinary records made as they are sent, a piece at a time as the client
// takes them, never held whole, and without a declared length (`declare: true` declares it). The
// reply stops when the client goes away. `{bytes: 0}` (or a reset) ends it.
import { sendJson } from '../util.mjs'
import { bodyJson } from '../session.mjs'
import { generatedSkills } from './many-records.mjs'

export const hugeReplies = (ctx) => ctx.state.hugeReplies ?? null

const HEAD = Buffer.from('{"skills":[')
const TAIL = Buffer.from('],"page":1,"page_size":12,"total":0,"pagination":{"page":1,"limit":12,"total":0,"totalPages":1}}')
// A hundred records, about 90 KB; every piece after the first starts with its comma. Made at the
// first use, as the record maker's module may not have run when this one loads.
let made
const records = () => {
  if (made) return made
  const text = generatedSkills(100).map((s) => JSON.stringify(s)).join(',')
  made = { first: Buffer.from(text), next: Buffer.from(',' + text) }
  return made
}

/** Sends the huge reply; true when the switch is on (the route has answered). */
export function sendHuge(res, ctx) {
  const huge = hugeReplies(ctx)
  if (!huge) return false
  const { first: FIRST, next: NEXT } = records()
  const pieces = Math.max(1, Math.ceil((huge.bytes - HEAD.length - FIRST.length - TAIL.length) / NEXT.length) + 1)
  const length = HEAD.length + FIRST.length + (pieces - 1) * NEXT.length + TAIL.length
  res.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8', ...(huge.declare ? { 'Content-Length': String(length) } : {}) })
  let sent = 0
  let gone = false
  res.on('close', () => (gone = true))
  const pump = () => {
    while (!gone && sent < pieces) {
      const ok = res.write(sent === 0 ? Buffer.concat([HEAD, FIRST]) : NEXT)
      sent += 1
      if (!ok) return void res.once('drain', pump)
    }
    if (!gone) res.end(TAIL)
  }
  pump()
  return true
}

export const routes = [
  {
    method: 'POST',
    path: '/__test/huge-replies',
    handler(req, res, ctx) {
      const body = bodyJson(ctx) ?? {}
      const bytes = body.bytes === undefined ? 300 * 1024 * 1024 : Number(body.bytes)
      ctx.state.hugeReplies = Number.isFinite(bytes) && bytes > 0 ? { bytes, declare: body.declare === true } : null
      sendJson(res, 200, { ok: true, bytes: ctx.state.hugeReplies?.bytes ?? 0 })
    },
  },
]
