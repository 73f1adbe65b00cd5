// Test view of what the create page uploaded: every user skill with its
// versions, and each signed upload's bytes as Base64 by storage path.
import { sendJson } from '../util.mjs'

export const routes = [
  {
    method: 'GET',
    path: '/__test/user-skills',
    handler(req, res, ctx) {
      const s = ctx.state.userSkills ?? { skills: new Map(), uploads: new Map() }
      const uploads = Object.fromEntries(
        [...s.uploads.entries()].map(([storagePath, u]) => [storagePath, { contentType: u.contentType, base64: u.bytes.toString('base64') }]),
      )
      sendJson(res, 200, { skills: [...s.skills.values()], uploads })
    },
  },
]
