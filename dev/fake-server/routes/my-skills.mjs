// The user-skill sync API: status, pull (newest or one version), push, the
// version list, history, the difference of two versions and a Git-archive
// export. Versions live in the same store as the authoring routes of
// user-skills.mjs, so pushes last for the server's run.
import crypto from 'node:crypto'
import { heldSilent, sendHeld } from './held-replies.mjs'
import { sendJson } from '../util.mjs'
import { requireUser, bodyJson } from '../session.mjs'
import { userSkillStore } from './user-skills.mjs'
import { hostileRecords, HOSTILE_ENTRIES } from './hostile-records.mjs'

const sha256 = (text) => crypto.createHash('sha256').update(Buffer.from(text, 'utf8')).digest('hex')

function syncFile(f) {
  return { filepath: f.filepath, content: f.content, content_hash: sha256(f.content), file_size: Buffer.byteLength(f.content, 'utf8') }
}

function ownSkill(req, res, ctx, id = ctx.params.id) {
  const userId = requireUser(req, res, ctx)
  if (!userId) return null
  const skill = userSkillStore(ctx.state).skills.get(id)
  if (!skill || skill.ownerId !== userId) {
    sendJson(res, 404, { error: 'Skill not found' })
    return null
  }
  return skill
}

// A version's record as the history and version list give it.
function versionEntry(skill, n) {
  const v = skill.versions[n]
  const files = v.files.map(syncFile)
  return {
    id: `${skill.id}@${n}`,
    version: n,
    change_summary: v.changeSummary ?? '',
    source: v.source ?? 'web',
    created_at: v.createdAt ?? skill.updated_at,
    file_count: files.length,
    total_size: files.reduce((sum, f) => sum + f.file_size, 0),
    git_commit_oid: crypto.createHash('sha1').update(`${skill.id}\n${n}\n${JSON.stringify(v.files)}`).digest('hex'),
  }
}

// Versions a hostile server lists before the real ones.
const hostileVersions = (ctx) => (hostileRecords(ctx) ? [...HOSTILE_ENTRIES, { id: 'v-odd', version: 'latest', created_at: {} }] : [])

const newestFirst = (skill) => Object.keys(skill.versions).map(Number).sort((a, b) => b - a)

function safePath(p) {
  return typeof p === 'string' && p !== '' && !p.startsWith('/') && !/^[A-Za-z]:/.test(p) && !p.split(/[\\/]/).includes('..')
}

// ZIP writing, stored entries only: enough for an archive the app saves as it comes.
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c >>> 0
})
function crc32(buf) {
  let c = 0xffffffff
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}
export function zipStored(entries) {
  const locals = []
  const centrals = []
  let offset = 0
  for (const { name, data } of entries) {
    const nameBuf = Buffer.from(name, 'utf8')
    const crc = crc32(data)
    const local = Buffer.alloc(30)
    local.writeUInt32LE(0x04034b50, 0)
    local.writeUInt16LE(20, 4)
    local.writeUInt16LE(0x0800, 6) // names are UTF-8
    local.writeUInt32LE(crc, 14)
    local.writeUInt32LE(data.length, 18)
    local.writeUInt32LE(data.length, 22)
    local.writeUInt16LE(nameBuf.length, 26)
    const central = Buffer.alloc(46)
    central.writeUInt32LE(0x02014b50, 0)
    central.writeUInt16LE(20, 4)
    central.writeUInt16LE(20, 6)
    central.writeUInt16LE(0x0800, 8)
    central.writeUInt32LE(crc, 16)
    central.writeUInt32LE(data.length, 20)
    central.writeUInt32LE(data.length, 24)
    central.writeUInt16LE(nameBuf.length, 28)
    central.writeUInt32LE(offset, 42)
    locals.push(local, nameBuf, data)
    centrals.push(central, nameBuf)
    offset += 30 + nameBuf.length + data.length
  }
  const dir = Buffer.concat(centrals)
  const end = Buffer.alloc(22)
  end.writeUInt32LE(0x06054b50, 0)
  end.writeUInt16LE(entries.length, 8)
  end.writeUInt16LE(entries.length, 10)
  end.writeUInt32LE(dir.length, 12)
  end.writeUInt32LE(offset, 16)
  return Buffer.concat([...locals, dir, end])
}

export const routes = [
  {
    // Test hook: {skill_id, files} makes every pull of that skill answer `files` as they are
    // (a list with no files, or without SKILL.md); `files` null ends it.
    method: 'POST',
    path: '/__test/pull-reply',
    handler(req, res, ctx) {
      const body = bodyJson(ctx)
      if (typeof body?.skill_id !== 'string') return sendJson(res, 400, { error: 'skill_id is required' })
      ctx.state.pullReplies ??= new Map()
      if (body.files === null || body.files === undefined) ctx.state.pullReplies.delete(body.skill_id)
      else ctx.state.pullReplies.set(body.skill_id, body.files)
      sendJson(res, 200, { ok: true })
    },
  },
  {
    method: 'POST',
    path: '/api/user/skills/push',
    handler(req, res, ctx) {
      const body = bodyJson(ctx)
      if (!body || typeof body.skill_id !== 'string') {
        if (requireUser(req, res, ctx)) sendJson(res, 400, { error: 'skill_id is required' })
        return
      }
      const skill = ownSkill(req, res, ctx, body.skill_id)
      if (!skill) return
      if (heldSilent(ctx, 'push', res)) return
      if (!Array.isArray(body.files) || body.files.length === 0) return sendJson(res, 400, { error: 'No files given' })
      for (const f of body.files) {
        if (!safePath(f?.filepath) || typeof f.content !== 'string') return sendJson(res, 400, { error: `Invalid file: ${f?.filepath}` })
      }
      skill.currentVersion += 1
      skill.versions[skill.currentVersion] = {
        files: body.files.map((f) => ({ filepath: f.filepath.replace(/\\/g, '/'), content: f.content })),
        changeSummary: String(body.change_summary ?? ''),
        source: String(body.source ?? 'api'),
        createdAt: new Date().toISOString(),
      }
      skill.updated_at = new Date().toISOString()
      sendHeld(ctx, 'push', res, 200, { success: true, version: skill.currentVersion, files: body.files.length })
    },
  },
  {
    method: 'GET',
    path: '/api/user/skills/:id/pull',
    handler(req, res, ctx) {
      const skill = ownSkill(req, res, ctx)
      if (!skill) return
      const wanted = ctx.query.get('version')
      const n = wanted === null ? skill.currentVersion : Number(wanted)
      const v = skill.versions[n]
      if (!v) return sendJson(res, 404, { error: `Version ${wanted ?? n} not found` })
      // A reply a test set up (no files, no SKILL.md) stands in for every version's.
      const forced = ctx.state.pullReplies?.get(skill.id)
      sendJson(res, 200, { skill_id: skill.id, version: n, files: forced ?? v.files.map(syncFile) })
    },
  },
  {
    method: 'GET',
    path: '/api/user/skills/:id/status',
    handler(req, res, ctx) {
      const skill = ownSkill(req, res, ctx)
      if (!skill) return
      const v = skill.versions[skill.currentVersion]
      const files = (v?.files ?? []).map((f) => ({ filepath: f.filepath, content_hash: sha256(f.content) }))
      sendJson(res, 200, { skill_id: skill.id, current_version: skill.currentVersion, files })
    },
  },
  {
    method: 'GET',
    path: '/api/user/skills/:id/versions',
    handler(req, res, ctx) {
      const skill = ownSkill(req, res, ctx)
      if (!skill) return
      sendJson(res, 200, { versions: [...hostileVersions(ctx), ...newestFirst(skill).map((n) => versionEntry(skill, n))] })
    },
  },
  {
    method: 'GET',
    path: '/api/user/skills/:id/history',
    handler(req, res, ctx) {
      const skill = ownSkill(req, res, ctx)
      if (!skill) return
      const limit = Math.max(1, Math.min(100, Number(ctx.query.get('limit') ?? 20) || 20))
      const offset = Math.max(0, Number(ctx.query.get('offset') ?? 0) || 0)
      const all = newestFirst(skill)
      const versions = [...hostileVersions(ctx), ...all.slice(offset, offset + limit).map((n) => versionEntry(skill, n))]
      sendJson(res, 200, { versions, total_versions: hostileRecords(ctx) ? 'many' : all.length })
    },
  },
  {
    method: 'GET',
    path: '/api/user/skills/:id/diff',
    handler(req, res, ctx) {
      const skill = ownSkill(req, res, ctx)
      if (!skill) return
      const from = Number(ctx.query.get('from'))
      const to = Number(ctx.query.get('to'))
      const a = skill.versions[from]
      const b = skill.versions[to]
      if (!a || !b) return sendJson(res, 404, { error: `Version ${a ? to : from} not found` })
      const withContent = ctx.query.get('include_content') === 'true'
      const before = new Map(a.files.map((f) => [f.filepath, f.content]))
      const after = new Map(b.files.map((f) => [f.filepath, f.content]))
      const changes = []
      const summary = { added: 0, modified: 0, deleted: 0 }
      const change = (filepath, status, oldContent, newContent) => {
        summary[status] += 1
        changes.push(withContent ? { filepath, status, oldContent, newContent } : { filepath, status })
      }
      for (const [p, content] of after) {
        if (!before.has(p)) change(p, 'added', undefined, content)
        else if (before.get(p) !== content) change(p, 'modified', before.get(p), content)
      }
      for (const [p, content] of before) if (!after.has(p)) change(p, 'deleted', content, undefined)
      if (hostileRecords(ctx)) changes.unshift(...HOSTILE_ENTRIES, { filepath: { p: 'x' }, status: 'added' })
      sendJson(res, 200, { from, to, changes, summary })
    },
  },
  {
    method: 'GET',
    path: '/api/user/skills/:id/export-git',
    handler(req, res, ctx) {
      const skill = ownSkill(req, res, ctx)
      if (!skill) return
      const v = skill.versions[skill.currentVersion]
      if (!v) return sendJson(res, 404, { error: 'Skill has no versions' })
      const log = newestFirst(skill)
        .map((n) => {
          const e = versionEntry(skill, n)
          return `commit ${e.git_commit_oid}\nDate: ${e.created_at}\n\n    v${n}: ${e.change_summary}\n`
        })
        .join('\n')
      const entries = [
        ...v.files.map((f) => ({ name: `${skill.slug}/${f.filepath}`, data: Buffer.from(f.content, 'utf8') })),
        { name: `${skill.slug}/GIT_LOG.txt`, data: Buffer.from(log, 'utf8') },
      ]
      const zip = zipStored(entries)
      res.writeHead(200, { 'Content-Type': 'application/zip', 'Content-Length': zip.length })
      res.end(zip)
    },
  },
]
