// AI generation and text editing as event streams: "data: <json>" lines,
// each ended by a line feed. Pieces are written a little apart and split
// mid-line (and mid-character) so clients meet real chunk boundaries. A
// client that goes away stops the stream.
import crypto from 'node:crypto'
import { sendJson } from '../util.mjs'
import { requireUser, userState, bodyJson } from '../session.mjs'

const QUOTA = { free: 2, pro: 50 }
const PIECE_DELAY_MS = 15


// `end`: "close" ends the reply properly, "break" drops the connection after the last piece.
function stream(req, res, events, end = 'close') {
  res.writeHead(200, { 'Content-Type': 'text/event-stream; charset=utf-8', 'Cache-Control': 'no-cache' })
  const bytes = Buffer.from(events.map((e) => `data: ${JSON.stringify(e)}\n\n`).join(''), 'utf8')
  // Cut points fall inside lines and inside multi-byte characters.
  const pieces = []
  for (let at = 0; at < bytes.length; at += 23) pieces.push(bytes.subarray(at, Math.min(at + 23, bytes.length)))
  let i = 0
  let timer = null
  const stop = () => clearTimeout(timer)
  res.on('close', stop)
  const next = () => {
    if (res.destroyed) return
    if (i >= pieces.length) return end === 'break' ? res.destroy() : res.end()
    res.write(pieces[i++])
    timer = setTimeout(next, PIECE_DELAY_MS)
  }
  next()
}

function skillText(description, category) {
  const name = description.toLowerCase().replace(/[^a-z0-9\s-]/g, '').trim().split(/\s+/).slice(0, 4).join('-') || 'new-skill'
  return [
    '---',
    `name: ${name}`,
    `description: ${description}`,
    `category: ${category || 'development'}`,
    '---',
    '',
    `# ${name}`,
    '',
    `This skill helps with: ${description}.`,
    '',
    '## Steps',
    '',
    '1. Read the request carefully — étape par étape.',
    '2. Do the work.',
    '3. Check the result.',
    '',
  ].join('\n')
}

function chunks(text, size = 40) {
  const out = []
  for (let at = 0; at < text.length; at += size) out.push(text.slice(at, at + size))
  return out
}

export const routes = [
  {
    method: 'POST',
    path: '/api/v1/desktop/generate-skill',
    handler(req, res, ctx) {
      const userId = requireUser(req, res, ctx)
      if (!userId) return
      const body = bodyJson(ctx)
      const description = String(body?.description ?? '').trim()
      if (description.length < 10) return sendJson(res, 400, { error: 'invalid_request', error_description: 'Description is too short' })
      const u = userState(ctx.state, userId)
      const quota = QUOTA[u.tier] ?? 2
      if ((u.dailyUsed ?? 0) >= quota) {
        return sendJson(res, 429, { error: 'rate_limited', error_description: 'Daily generation limit reached' })
      }
      if (description.includes('[fail]')) {
        return stream(req, res, [{ type: 'start', generation_id: 'gen-failed' }, { type: 'error', message: 'The model could not finish this skill' }])
      }
      u.dailyUsed = (u.dailyUsed ?? 0) + 1
      // "[numeric-id]" gives the generation id as a JSON number, as some servers send it.
      const id = description.includes('[numeric-id]') ? crypto.randomInt(1, 1e9) : `gen-${crypto.randomBytes(6).toString('hex')}`
      const events = [{ type: 'start', generation_id: id }]
      for (const text of chunks(skillText(description, body.category))) events.push({ type: 'content', text })
      if (!description.includes('[no-done]')) events.push({ type: 'done', usage: { daily_remaining: Math.max(0, quota - u.dailyUsed) } })
      stream(req, res, events, description.includes('[break-after-done]') ? 'break' : 'close')
    },
  },
  {
    method: 'POST',
    path: '/api/v1/desktop/enhance-text',
    handler(req, res, ctx) {
      const userId = requireUser(req, res, ctx)
      if (!userId) return
      const body = bodyJson(ctx)
      if (typeof body?.text !== 'string' || !body.text) return sendJson(res, 400, { error: 'invalid_request', error_description: 'Text is required' })
      const instruction = String(body.context ?? '').trim()
      const rewritten = `${body.text.trimEnd()}\n\n<!-- rewritten${instruction ? `: ${instruction}` : ''} -->\n`
      const events = chunks(rewritten).map((text) => ({ type: 'content', text }))
      if (!instruction.includes('[no-done]')) events.push({ type: 'done' })
      stream(req, res, events, instruction.includes('[break-after-done]') ? 'break' : 'close')
    },
  },
]
