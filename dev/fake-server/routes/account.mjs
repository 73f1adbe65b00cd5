// Account endpoints of the signed-in user: favorites, collections,
// account figures, wallet and API keys.
import crypto from 'node:crypto'
import { sendJson } from '../util.mjs'
import { loadData, requireUser, userState } from '../session.mjs'
import { hostileRecords, HOSTILE_ENTRIES } from './hostile-records.mjs'

function skillBySlug(slug) {
  return loadData('sample-skills.json').find((s) => s.slug === slug)
}

function isoDay(daysAgo) {
  const d = new Date(Date.now() - daysAgo * 86400000)
  return d.toISOString().slice(0, 10)
}

function withUser(handler) {
  return (req, res, ctx) => {
    const userId = requireUser(req, res, ctx)
    if (userId) return handler(req, res, ctx, userState(ctx.state, userId))
  }
}

export const routes = [
  {
    method: 'GET',
    path: '/api/v1/oauth/favorites',
    handler: withUser((req, res, ctx, u) => {
      const favorites = (u.favorites ?? []).map((slug) => {
        const skill = skillBySlug(slug)
        return { id: `fav-${slug}`, skill_id: skill.id, skill }
      })
      sendJson(res, 200, { favorites })
    }),
  },
  {
    method: 'GET',
    path: '/api/v1/oauth/collections',
    handler: withUser((req, res, ctx, u) => {
      const collections = (u.collections ?? []).map((c) => ({ ...c, skills: c.skills.map(skillBySlug) }))
      sendJson(res, 200, { collections })
    }),
  },
  {
    method: 'GET',
    path: '/api/v1/oauth/account',
    handler: withUser((req, res, ctx, u) => {
      const reply = {
        tier: u.tier,
        credits: u.credits,
        dailyUsed: u.dailyUsed,
        creditsUsedToday: u.creditsUsedToday,
        weeklyUsage: (u.weeklyUsage ?? []).map((w) => ({ date: isoDay(w.daysAgo), count: w.count, credits_used: w.credits_used })),
      }
      if (u.subscriptionEnd) reply.subscriptionEnd = u.subscriptionEnd
      sendJson(res, 200, hostileRecords(ctx) ? { ...reply, tier: { name: 'pro' }, credits: '1250', weeklyUsage: [null, ...reply.weeklyUsage] } : reply)
    }),
  },
  {
    method: 'GET',
    path: '/api/v1/oauth/wallet',
    handler: withUser((req, res, ctx, u) =>
      sendJson(res, 200, hostileRecords(ctx) ? { balance: 'lots', currency: { code: 'USD' } } : (u.wallet ?? { balance: 0, currency: 'USD' })),
    ),
  },
  {
    method: 'GET',
    path: '/api/v1/oauth/api-keys',
    handler: withUser((req, res, ctx, u) =>
      sendJson(res, 200, { keys: [...(hostileRecords(ctx) ? [...HOSTILE_ENTRIES, { id: 'key-odd', name: { n: 'x' }, key_prefix: 5 }] : []), ...(u.apiKeys ?? [])] }),
    ),
  },
  {
    method: 'POST',
    path: '/api/v1/oauth/api-keys',
    handler: withUser((req, res, ctx, u) => {
      let name = ''
      try {
        name = String(ctx.json()?.name ?? '').trim()
      } catch {
        // fall through to the missing-name reply
      }
      if (!name) return sendJson(res, 400, { error: 'Key name is required' })
      const key = `vk_live_${crypto.randomBytes(16).toString('hex')}`
      const entry = { id: `key-${crypto.randomBytes(4).toString('hex')}`, name, key_prefix: key.slice(0, 12) }
      u.apiKeys = [...(u.apiKeys ?? []), entry]
      sendJson(res, 200, { ...entry, key })
    }),
  },
  {
    method: 'DELETE',
    path: '/api/v1/oauth/api-keys/:id',
    handler: withUser((req, res, ctx, u) => {
      const before = u.apiKeys ?? []
      u.apiKeys = before.filter((k) => k.id !== ctx.params.id)
      if (u.apiKeys.length === before.length) return sendJson(res, 404, { error: 'Key not found' })
      sendJson(res, 200, { success: true })
    }),
  },
]
