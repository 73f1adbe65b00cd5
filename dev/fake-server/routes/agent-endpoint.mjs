// The Anthropic-compatible endpoint that API keys are tested against.
// Keys: "sk-low-balance..." is accepted with an empty wallet, "sk-invalid..." and an
// empty key are refused, "sk-error..." meets a server fault; any other key is fine.
import { sendJson, sendText } from '../util.mjs'

export const routes = [
  {
    method: 'GET',
    path: '/api/v1/anthropic/models',
    handler(req, res) {
      const key = req.headers['x-api-key'] ?? ''
      if (key === '' || key.startsWith('sk-invalid')) {
        return sendJson(res, 401, { type: 'error', error: { type: 'authentication_error', message: 'invalid x-api-key' } })
      }
      if (key.startsWith('sk-low-balance')) {
        return sendJson(res, 402, { type: 'error', error: { type: 'insufficient_balance', message: 'top up' } })
      }
      if (key.startsWith('sk-error')) return sendText(res, 500, 'upstream unavailable')
      sendJson(res, 200, {
        data: [{ type: 'model', id: 'claude-sonnet-4-5', display_name: 'Claude Sonnet 4.5' }],
        has_more: false,
      })
    },
  },
]
