// Sign-in state shared by the account, user-skill and AI routes: issued
// tokens live in the server instance's state, keyed by token text.
import crypto from 'node:crypto'
import fs from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { sendJson } from './util.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))

export function loadData(name) {
  return JSON.parse(fs.readFileSync(path.join(here, 'data', name), 'utf8'))
}

export const ACCESS_TOKEN_SECONDS = 3600

function sessions(state) {
  state.sessions ??= { access: new Map(), refresh: new Map() }
  return state.sessions
}

function token(prefix) {
  return `${prefix}_${crypto.randomBytes(18).toString('hex')}`
}

// Issues a fresh access token; the refresh token is kept when given.
export function issueTokens(state, userId, refreshToken = null, expiresIn = ACCESS_TOKEN_SECONDS) {
  const s = sessions(state)
  const access = token('vat')
  s.access.set(access, { userId, expiresAt: Date.now() + expiresIn * 1000 })
  const refresh = refreshToken ?? token('vrt')
  s.refresh.set(refresh, { userId })
  return { access_token: access, refresh_token: refresh, expires_in: expiresIn, scope: 'profile skills' }
}

export function userForRefresh(state, refreshToken) {
  return sessions(state).refresh.get(refreshToken)?.userId ?? null
}

// Test hook: every access token issued so far stops working.
export function expireAllAccessTokens(state) {
  for (const entry of sessions(state).access.values()) entry.expiresAt = 0
}

// Test hook: every session ends; access tokens answer 401 and refresh tokens are refused.
export function endAllSessions(state) {
  expireAllAccessTokens(state)
  sessions(state).refresh.clear()
}

export function bearer(req) {
  const h = req.headers.authorization ?? ''
  return h.startsWith('Bearer ') ? h.slice(7) : null
}

// The signed-in user's id, or null after answering 401.
export function requireUser(req, res, ctx) {
  const entry = sessions(ctx.state).access.get(bearer(req))
  if (!entry || entry.expiresAt <= Date.now()) {
    sendJson(res, 401, { error: 'invalid_token', error_description: 'The access token is missing, invalid or expired' })
    return null
  }
  return entry.userId
}

// Per-user mutable sample state (account figures, keys, own skills).
export function userState(state, userId) {
  state.users ??= {}
  if (!state.users[userId]) {
    const users = loadData('users.json')
    const u = users.find((x) => x.id === userId)
    state.users[userId] = structuredClone(u?.state ?? {})
  }
  return state.users[userId]
}

// The request's JSON body; {} when empty, null when it is not JSON.
export function bodyJson(ctx) {
  try {
    return ctx.json() ?? {}
  } catch {
    return null
  }
}
