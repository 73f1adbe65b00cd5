// Sign-in: code exchange, refresh grant and user info.
import { sendJson } from '../util.mjs'
import { loadData, issueTokens, userForRefresh, requireUser, expireAllAccessTokens, bodyJson } from '../session.mjs'

const CLIENT_ID = 'vantorel-desktop'


export const routes = [
  {
    method: 'POST',
    path: '/api/v1/oauth/token',
    handler(req, res, ctx) {
      const body = bodyJson(ctx) ?? {}
      if (body.client_id !== CLIENT_ID) return sendJson(res, 401, { error: 'invalid_client' })
      if (body.grant_type === 'authorization_code') {
        const code = String(body.code ?? '')
        const user = loadData('users.json').find((u) => u.codes.includes(code))
        if (!user || body.redirect_uri !== 'desktop://callback') return sendJson(res, 400, { error: 'invalid_grant' })
        return sendJson(res, 200, issueTokens(ctx.state, user.id))
      }
      if (body.grant_type === 'refresh_token') {
        const userId = userForRefresh(ctx.state, body.refresh_token)
        if (!userId) return sendJson(res, 400, { error: 'invalid_grant' })
        // Like the real service, the reply carries no new refresh token.
        const { refresh_token: _kept, ...reply } = issueTokens(ctx.state, userId, body.refresh_token)
        return sendJson(res, 200, reply)
      }
      return sendJson(res, 400, { error: 'unsupported_grant_type' })
    },
  },
  {
    method: 'GET',
    path: '/api/v1/oauth/userinfo',
    handler(req, res, ctx) {
      const userId = requireUser(req, res, ctx)
      if (!userId) return
      const user = loadData('users.json').find((u) => u.id === userId)
      sendJson(res, 200, user.info)
    },
  },
  {
    // Test hook: makes every issued access token answer 401 from now on.
    method: 'POST',
    path: '/__test/expire-tokens',
    handler(req, res, ctx) {
      expireAllAccessTokens(ctx.state)
      sendJson(res, 200, { ok: true })
    },
  },
  {
    // The page the app opens in the browser; the code is shown there.
    method: 'GET',
    path: '/web/auth/signin',
    handler(req, res) {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' })
      res.end('<!doctype html><title>Sign in</title><p>Your sign-in code: <b>ADA12345</b></p>')
    },
  },
]
