// The public listing of user-hosted skills: the sample entries of
// data/marketplace-skills.json and data/public-skills.json, then every skill
// a user has published here. Filters, sorts and pages as the server does.
import { sendJson } from '../util.mjs'
import { loadData, requireUser } from '../session.mjs'
import { hostileRecords, HOSTILE_ENTRIES } from './hostile-records.mjs'
import { generatedEntry, generatedEntryFiles, manyRecords } from './many-records.mjs'
import { sendHuge } from './huge-replies.mjs'

const sorters = {
  published_at_desc: (a, b) => (b.published_at ?? b.updated_at ?? '').localeCompare(a.published_at ?? a.updated_at ?? ''),
  updated_at_desc: (a, b) => (b.updated_at ?? '').localeCompare(a.updated_at ?? ''),
  views_desc: (a, b) => (b.views ?? 0) - (a.views ?? 0),
  downloads_desc: (a, b) => (b.downloads ?? 0) - (a.downloads ?? 0),
  popular: (a, b) => (b.downloads ?? 0) - (a.downloads ?? 0),
  name_asc: (a, b) => a.name.localeCompare(b.name),
}

// Covers are served by this server, whatever port it listens on.
function coverOf(entry, origin) {
  if (entry.cover) return `${origin}/covers/${entry.cover}.svg`
  const url = entry.cover_url ?? null
  return url ? url.replace(/^http:\/\/127\.0\.0\.1:\d+/, origin) : null
}

function sampleEntries(origin) {
  return [...loadData('marketplace-skills.json'), ...loadData('public-skills.json')].map(({ files, cover, ...s }) => ({
    ...s,
    cover_url: coverOf({ cover, cover_url: s.cover_url }, origin),
  }))
}

function published(state) {
  const own = state.userSkills?.skills ?? new Map()
  return [...own.values()]
    .filter((s) => s.visibility === 'public' && s.publishedVersion)
    .map(({ versions, ...s }) => ({ ...s, cover_url: null, owner_name: s.ownerName, owner_id: s.ownerId, owner_avatar: null }))
}

function intParam(value, fallback) {
  const n = Number.parseInt(value ?? '', 10)
  return Number.isFinite(n) && n > 0 ? Math.min(n, 100000) : fallback
}

export function publicListing(ctx, origin) {
  const q = ctx.query
  const many = manyRecords(ctx)
  if (many) return { skills: Array.from({ length: many }, (_, i) => generatedEntry(i, origin)), page: 1, page_size: many, total: many }
  let skills = [...sampleEntries(origin), ...published(ctx.state)]
  const text = (q.get('q') ?? '').toLowerCase()
  if (text) skills = skills.filter((s) => `${s.name} ${s.description}`.toLowerCase().includes(text))
  if (q.get('category')) skills = skills.filter((s) => s.category === q.get('category'))
  const tag = (q.get('tag') ?? '').toLowerCase()
  if (tag) skills = skills.filter((s) => (s.tags ?? []).some((t) => t.toLowerCase() === tag))
  if (q.get('has_cover') === 'true') skills = skills.filter((s) => s.cover_url || s.coverUrl)
  const sorter = sorters[q.get('sort') ?? '']
  if (sorter) skills.sort(sorter)
  const page = intParam(q.get('page'), 1)
  const pageSize = Math.min(intParam(q.get('page_size'), 12), 100)
  const shown = skills.slice((page - 1) * pageSize, page * pageSize)
  if (hostileRecords(ctx)) shown.unshift(...HOSTILE_ENTRIES, { id: 1, name: {}, price: 'x', tags: 'y' })
  return { skills: shown, page, page_size: pageSize, total: skills.length }
}

export const routes = [
  {
    method: 'GET',
    path: '/api/user/skills/public',
    handler(req, res, ctx) {
      if (!requireUser(req, res, ctx)) return
      if (sendHuge(res, ctx)) return
      sendJson(res, 200, publicListing(ctx, `http://${req.headers.host ?? '127.0.0.1'}`))
    },
  },
  {
    // The files of the sample entries and the generated ones; a user's own skills are answered by user-skills.mjs.
    method: 'GET',
    path: /^\/api\/user\/skills\/(?<id>mk-[^/]+)\/files$/,
    handler(req, res, ctx) {
      if (!requireUser(req, res, ctx)) return
      const entry = loadData('marketplace-skills.json').find((s) => s.id === ctx.params.id) ?? generatedEntryFiles(ctx, ctx.params.id)
      if (!entry) return sendJson(res, 404, { error: 'Skill not found' })
      const files = entry.files[ctx.query.get('version') ?? String(entry.currentVersion)]
      if (!files) return sendJson(res, 404, { error: 'Version not found' })
      sendJson(res, 200, hostileRecords(ctx) ? [...HOSTILE_ENTRIES, { filepath: 5, content: {} }, ...files] : files)
    },
  },
]
