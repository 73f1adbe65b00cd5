// Stand-in tool icons: /tool-icons/<id>.png answers a small SVG badge.
import { sendText } from '../util.mjs'

export const routes = [
  {
    method: 'GET',
    path: '/tool-icons/:file',
    handler(req, res, ctx) {
      const id = ctx.params.file.replace(/\.[a-z]+$/i, '').replace(/[^a-z0-9-]/gi, '')
      if (id === 'missing') return sendText(res, 404, 'Not found')
      const label = id.slice(0, 2).toUpperCase()
      sendText(
        res,
        200,
        `<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64" rx="8" fill="#374151"/><text x="32" y="40" text-anchor="middle" fill="#fff" font-size="24" font-family="sans-serif">${label}</text></svg>`,
        'image/svg+xml',
      )
    },
  },
]
