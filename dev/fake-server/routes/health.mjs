import { sendJson } from '../util.mjs'

export const routes = [
  { method: 'GET', path: '/health', handler: (req, res) => sendJson(res, 200, { ok: true }) },
]
