// The maker's catalog API as the back end's catalog commands call it.
import fs from 'node:fs'
import path from 'node:path'
import { sendJson, sendText } from '../util.mjs'
import { countFiles, fileTree, findableSkills, isFile, kols, repoPath, skillLocation, skills } from '../catalog-data.mjs'
import { generatedSkillBySlug, generatedSkills, manyRecords } from './many-records.mjs'
import { sendHuge } from './huge-replies.mjs'

function intParam(query, name, fallback, min, max) {
  const n = Number.parseInt(query.get(name) ?? '', 10)
  if (!Number.isFinite(n)) return fallback
  return Math.min(max, Math.max(min, n))
}

function origin(req) {
  return `http://${req.headers.host ?? '127.0.0.1'}`
}

const sorters = {
  popular: (a, b) => b.downloads - a.downloads,
  newest: (a, b) => b.created_at.localeCompare(a.created_at),
  stars: (a, b) => (b.github_stars ?? 0) - (a.github_stars ?? 0),
  name: (a, b) => a.name.localeCompare(b.name),
}

function matches(skill, words) {
  const text = [skill.name, skill.slug, skill.description, skill.description_zh, skill.category, ...(skill.tags ?? [])]
    .join(' ')
    .toLowerCase()
  return words.every((w) => text.includes(w))
}

function kolProfile(kol, req) {
  const own = skills.filter((s) => s.author === kol.githubUsername)
  return {
    id: kol.id,
    githubUsername: kol.githubUsername,
    displayName: kol.displayName,
    avatarUrl: kol.hasAvatar ? `${origin(req)}/avatars/${kol.githubUsername}.svg` : '',
    bio: kol.bio,
    githubFollowers: kol.githubFollowers,
    skillCount: own.length,
  }
}

function rawFileFromUrl(raw) {
  let u
  try {
    u = new URL(raw)
  } catch {
    return null
  }
  let parts = u.pathname.split('/').filter(Boolean).map(decodeURIComponent)
  if (u.hostname === 'raw.githubusercontent.com') parts = parts.slice(0)
  else if (parts[0] === 'github-raw') parts = parts.slice(1)
  else return null
  if (parts.length < 4) return null
  const [owner, repo, ref, ...rest] = parts
  const p = repoPath(owner, repo, ref, rest.join('/'))
  return p && isFile(p) ? p : null
}

export const routes = [
  {
    method: 'POST',
    path: '/api/v1/desktop/search',
    handler(req, res, ctx) {
      let body
      try {
        body = ctx.json() ?? {}
      } catch {
        return sendJson(res, 400, { error: 'Invalid JSON body' })
      }
      if (sendHuge(res, ctx)) return
      const many = manyRecords(ctx)
      if (many) return sendJson(res, 200, { skills: generatedSkills(many), total: many, query: body.query ?? '' })
      const query = String(body.query ?? '').trim().toLowerCase()
      const limit = Number.isInteger(body.limit) && body.limit > 0 ? Math.min(body.limit, 100) : 20
      const words = query.split(/\s+/).filter(Boolean)
      const found = findableSkills.filter((s) => matches(s, words)).sort(sorters.popular)
      sendJson(res, 200, { skills: found.slice(0, limit), total: found.length, query: body.query ?? '' })
    },
  },
  {
    method: 'GET',
    path: '/api/v1/desktop/catalog',
    handler(req, res, ctx) {
      const { query } = ctx
      if (sendHuge(res, ctx)) return
      const many = manyRecords(ctx)
      if (many) return sendJson(res, 200, { skills: generatedSkills(many), pagination: { page: 1, limit: many, total: many, totalPages: 1 } })
      const page = intParam(query, 'page', 1, 1, 100000)
      const limit = intParam(query, 'limit', 20, 1, 100)
      const category = query.get('category')
      const type = query.get('type')
      let list = skills.filter((s) => !category || category === 'all' || s.category === category)
      if (type === 'collections') list = list.filter((s) => s.is_aggregator)
      list = [...list].sort(sorters[query.get('sortBy')] ?? sorters.popular)
      const total = list.length
      sendJson(res, 200, {
        skills: list.slice((page - 1) * limit, page * limit),
        pagination: { page, limit, total, totalPages: Math.max(1, Math.ceil(total / limit)) },
      })
    },
  },
  {
    method: 'GET',
    path: '/api/v1/desktop/skills/:slug',
    handler(req, res, ctx) {
      const { params, state } = ctx
      const skill = findableSkills.find((s) => s.slug === params.slug) ?? generatedSkillBySlug(ctx, params.slug)
      if (!skill) return sendJson(res, 404, { error: 'Skill not found' })
      const text = state.skillMd?.get(skill.slug)
      sendJson(res, 200, { skill: text === undefined ? skill : { ...skill, skill_md_raw: text } })
    },
  },
  {
    // Test hook: {slug, text} makes the detail of that skill carry `text` as its SKILL.md; `text` null ends it.
    method: 'POST',
    path: '/__test/skill-md',
    handler(req, res, ctx) {
      const body = ctx.json()
      if (typeof body?.slug !== 'string') return sendJson(res, 400, { error: 'slug is required' })
      ctx.state.skillMd ??= new Map()
      if (typeof body.text === 'string') ctx.state.skillMd.set(body.slug, body.text)
      else ctx.state.skillMd.delete(body.slug)
      sendJson(res, 200, { ok: true })
    },
  },
  {
    method: 'GET',
    path: '/api/v1/skills/file-content',
    handler(req, res, { query }) {
      const file = rawFileFromUrl(query.get('url') ?? '')
      if (!file) return sendText(res, 404, '404: Not Found')
      // Files under a "rate-limited" folder cannot be fetched through the proxy either.
      if (file.split(path.sep).includes('rate-limited')) return sendText(res, 502, 'Bad Gateway')
      sendText(res, 200, fs.readFileSync(file))
    },
  },
  {
    method: 'GET',
    path: '/api/v1/skills/:id/files',
    handler(req, res, { params }) {
      const skill = findableSkills.find((s) => s.id === params.id)
      if (!skill) return sendJson(res, 404, { error: 'Skill not found' })
      const where = skillLocation(skill)
      if (!where)
        return sendJson(res, 200, { tree: [], repo_url: skill.repo_url, branch: 'main', skill_path: '', stats: { total_files: 0 } })
      const tree = fileTree(where.dir)
      sendJson(res, 200, {
        tree,
        repo_url: `https://github.com/${where.owner}/${where.repo}`,
        branch: where.branch,
        skill_path: where.folder,
        stats: { total_files: countFiles(tree) },
      })
    },
  },
  {
    method: 'GET',
    path: '/api/kol',
    handler(req, res, { query }) {
      const limit = intParam(query, 'limit', 20, 0, 100)
      const offset = intParam(query, 'offset', 0, 0, 100000)
      const sort = query.get('sort') || 'followers'
      const list = kols.map((k) => kolProfile(k, req))
      if (sort === 'skills') list.sort((a, b) => b.skillCount - a.skillCount)
      else if (sort === 'name') list.sort((a, b) => a.displayName.localeCompare(b.displayName))
      else list.sort((a, b) => b.githubFollowers - a.githubFollowers)
      sendJson(res, 200, { kols: list.slice(offset, offset + limit), total: list.length, hasMore: offset + limit < list.length })
    },
  },
  {
    method: 'GET',
    path: '/api/kol/:username',
    handler(req, res, { params, query }) {
      const kol = kols.find((k) => k.githubUsername === params.username)
      if (!kol) return sendJson(res, 404, { error: 'KOL not found' })
      const own = skills.filter((s) => s.author === kol.githubUsername).sort(sorters.popular)
      const limit = intParam(query, 'skills_limit', 20, 0, 100)
      const include = query.get('include_skills') !== 'false'
      const shown = include ? own.slice(0, limit) : []
      sendJson(res, 200, {
        user: {
          ...kolProfile(kol, req),
          stats: {
            totalStars: own.reduce((n, s) => n + (s.github_stars ?? 0), 0),
            skillCount: own.length,
            totalDownloads: own.reduce((n, s) => n + s.downloads, 0),
          },
        },
        skills: shown,
        pagination: { total: own.length, limit, hasMore: include && own.length > shown.length },
      })
    },
  },
  {
    method: 'GET',
    path: '/avatars/:file',
    handler(req, res, { params }) {
      const name = params.file.replace(/\.svg$/, '')
      const initials = name.split('-').map((w) => w[0]?.toUpperCase() ?? '').join('').slice(0, 2)
      const hue = [...name].reduce((h, c) => (h * 31 + c.charCodeAt(0)) % 360, 0)
      sendText(
        res,
        200,
        `<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64" fill="hsl(${hue},45%,45%)"/>` +
          `<text x="32" y="40" font-family="sans-serif" font-size="24" fill="#fff" text-anchor="middle">${initials.replace(/[^A-Z]/g, '')}</text></svg>`,
        'image/svg+xml',
      )
    },
  },
]
