// The signed-in user's own skills: create, signed upload, files with
// versions, publish, list. The public listing is in marketplace.mjs.
import crypto from 'node:crypto'
import { heldSilent, sendHeld } from './held-replies.mjs'
import { sendJson, sendText } from '../util.mjs'
import { loadData, requireUser, bodyJson } from '../session.mjs'
import { hostileRecords, HOSTILE_ENTRIES } from './hostile-records.mjs'
import { sendHuge } from './huge-replies.mjs'

const VISIBILITIES = new Set(['public', 'unlisted', 'private'])

// Starts with the sample users' own skills of data/user-skill-seeds.json.
function store(state) {
  state.userSkills ??= {
    skills: new Map(loadData('user-skill-seeds.json').map((s) => [s.id, s])),
    uploads: new Map(),
    pendingUploads: new Map(),
  }
  return state.userSkills
}
export { store as userSkillStore }


function ownSkill(req, res, ctx) {
  const userId = requireUser(req, res, ctx)
  if (!userId) return null
  const skill = store(ctx.state).skills.get(ctx.params.id)
  if (!skill || skill.ownerId !== userId) {
    sendJson(res, 404, { error: 'Skill not found' })
    return null
  }
  return skill
}

function summary(s) {
  const { versions, ...rest } = s
  return { ...rest, updatedAt: s.updated_at }
}

export const routes = [
  {
    method: 'GET',
    path: '/api/user/skills',
    handler(req, res, ctx) {
      const userId = requireUser(req, res, ctx)
      if (!userId) return
      if (sendHuge(res, ctx)) return
      const mine = [...store(ctx.state).skills.values()].filter((s) => s.ownerId === userId).map(summary)
      if (hostileRecords(ctx)) mine.unshift(...HOSTILE_ENTRIES, { id: 'us-odd', slug: ['odd'], name: { en: 'Odd' }, currentVersion: 'two', visibility: 7 })
      sendJson(res, 200, { skills: mine })
    },
  },
  {
    method: 'POST',
    path: '/api/user/skills',
    handler(req, res, ctx) {
      const userId = requireUser(req, res, ctx)
      if (!userId) return
      const body = bodyJson(ctx)
      const name = String(body?.name ?? '').trim()
      if (!name) return sendJson(res, 400, { error: 'Name is required' })
      if (body.visibility && !VISIBILITIES.has(body.visibility)) return sendJson(res, 400, { message: 'Unknown visibility' })
      const id = `us-${crypto.randomBytes(5).toString('hex')}`
      const slug = name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '') || id
      const user = loadData('users.json').find((u) => u.id === userId)
      const skill = {
        id, slug, name,
        description: body.description ?? '',
        description_zh: body.description_zh,
        category: body.category ?? 'development',
        tags: Array.isArray(body.tags) ? body.tags : [],
        visibility: body.visibility ?? 'private',
        currentVersion: 0,
        publishedVersion: null,
        ownerId: userId,
        ownerName: user?.info?.name || user?.info?.github_username || 'User',
        updated_at: new Date().toISOString(),
        versions: {},
      }
      store(ctx.state).skills.set(id, skill)
      sendJson(res, 201, summary(skill))
    },
  },
  {
    method: 'POST',
    path: '/api/user/skills/:id/upload-url',
    handler(req, res, ctx) {
      const skill = ownSkill(req, res, ctx)
      if (!skill) return
      const body = bodyJson(ctx)
      const filepath = String(body?.filepath ?? '')
      if (!filepath) return sendJson(res, 400, { error: 'filepath is required' })
      const storagePath = `user-skills/${skill.id}/${crypto.randomBytes(4).toString('hex')}/${filepath}`
      const token = crypto.randomBytes(12).toString('hex')
      // A file named reject-upload.* gets an address whose PUT is refused,
      // so clients can be tried against a failed signed upload.
      const refuse = /(^|\/)reject-upload\./.test(filepath)
      store(ctx.state).pendingUploads.set(token, { storagePath, refuse })
      sendJson(res, 200, { uploadUrl: `http://${req.headers.host}/storage/upload/${token}`, storagePath })
    },
  },
  {
    method: 'PUT',
    path: '/storage/upload/:token',
    handler(req, res, ctx) {
      const s = store(ctx.state)
      const pending = s.pendingUploads.get(ctx.params.token)
      if (!pending) return sendText(res, 403, 'Signature does not match')
      if (req.headers.authorization) return sendText(res, 400, 'Signed uploads take no Authorization header')
      if (pending.refuse) return sendText(res, 403, 'Request has expired')
      if (heldSilent(ctx, 'storage', res)) return
      s.pendingUploads.delete(ctx.params.token)
      s.uploads.set(pending.storagePath, { bytes: ctx.body, contentType: req.headers['content-type'] ?? '' })
      sendHeld(ctx, 'storage', res, 200, '', 'text/plain; charset=utf-8')
    },
  },
  {
    method: 'POST',
    path: '/api/user/skills/:id/files',
    handler(req, res, ctx) {
      const skill = ownSkill(req, res, ctx)
      if (!skill) return
      if (heldSilent(ctx, 'files', res)) return
      const body = bodyJson(ctx)
      if (!Array.isArray(body?.files) || body.files.length === 0) return sendJson(res, 400, { error: 'No files given' })
      const files = []
      for (const f of body.files) {
        if (typeof f.content === 'string') {
          files.push({ filepath: f.filepath, content: f.content })
        } else {
          const stored = store(ctx.state).uploads.get(f.storagePath)
          if (!stored) return sendJson(res, 400, { error: `File was never uploaded: ${f.filepath}` })
          files.push({ filepath: f.filepath, content: stored.bytes.toString('utf8') })
        }
      }
      skill.currentVersion += 1
      skill.versions[skill.currentVersion] = { files, changeSummary: body.changeSummary ?? '' }
      skill.updated_at = new Date().toISOString()
      sendHeld(ctx, 'files', res, 200, { version: skill.currentVersion, files: files.length })
    },
  },
  {
    method: 'POST',
    path: '/api/user/skills/:id/publish',
    handler(req, res, ctx) {
      const skill = ownSkill(req, res, ctx)
      if (!skill) return
      const version = Number(bodyJson(ctx)?.version)
      if (!skill.versions[version]) return sendJson(res, 400, { error: `Unknown version: ${version}` })
      skill.publishedVersion = version
      sendJson(res, 200, { success: true, version })
    },
  },
  {
    method: 'GET',
    path: '/api/user/skills/:id/files',
    handler(req, res, ctx) {
      const userId = requireUser(req, res, ctx)
      if (!userId) return
      const wanted = ctx.query.get('version')
      const own = store(ctx.state).skills.get(ctx.params.id)
      if (own && (own.ownerId === userId || own.publishedVersion)) {
        const version = wanted ? Number(wanted) : own.currentVersion
        const v = own.versions[version]
        return v ? sendJson(res, 200, v.files) : sendJson(res, 404, { error: 'Version not found' })
      }
      const pub = loadData('public-skills.json').find((s) => s.id === ctx.params.id)
      if (!pub) return sendJson(res, 404, { error: 'Skill not found' })
      const files = pub.files[wanted ?? String(pub.currentVersion)]
      return files ? sendJson(res, 200, files) : sendJson(res, 404, { error: 'Version not found' })
    },
  },
  {
    method: 'GET',
    path: '/covers/:name',
    handler(req, res, ctx) {
      const label = ctx.params.name.replace(/\.svg$/, '')
      sendText(res, 200, `<svg xmlns="http://www.w3.org/2000/svg" width="320" height="128"><rect width="320" height="128" fill="#008080"/><text x="16" y="72" fill="#fff" font-size="24">${label.replace(/[^a-z0-9-]/gi, '')}</text></svg>`, 'image/svg+xml')
    },
  },
]
