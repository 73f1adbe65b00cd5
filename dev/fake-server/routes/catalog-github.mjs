// GitHub's contents API and raw-file host, over the sample repositories of the catalog.
import fs from 'node:fs'
import path from 'node:path'
import { sendJson, sendText } from '../util.mjs'
import { isDir, isFile, repoPath } from '../catalog-data.mjs'

function contents(req, res, { params, query }) {
  const ref = query.get('ref') || 'main'
  const rel = (params.rest ?? '').replace(/^\/+|\/+$/g, '')
  const p = repoPath(params.owner, params.repo, ref, rel)
  if (!p || !isDir(repoPath(params.owner, params.repo, ref) ?? '')) return sendJson(res, 404, { message: `No commit found for the ref ${ref}` })
  const host = `http://${req.headers.host ?? '127.0.0.1'}`
  const entry = (name, full, relPath) => {
    const dir = isDir(full)
    return {
      type: dir ? 'dir' : 'file',
      name,
      path: relPath,
      size: dir ? 0 : fs.statSync(full).size,
      download_url: dir ? null : `${host}/github-raw/${params.owner}/${params.repo}/${ref}/${relPath}`,
    }
  }
  if (isFile(p)) return sendJson(res, 200, entry(path.basename(p), p, rel))
  if (!isDir(p)) return sendJson(res, 404, { message: 'Not Found' })
  const list = fs
    .readdirSync(p)
    .sort()
    .map((name) => entry(name, path.join(p, name), rel ? `${rel}/${name}` : name))
  sendJson(res, 200, list)
}

export const routes = [
  { method: 'GET', path: '/github-api/repos/:owner/:repo/contents', handler: contents },
  { method: 'GET', path: '/github-api/repos/:owner/:repo/contents/:rest*', handler: contents },
  {
    method: 'GET',
    path: '/github-raw/:owner/:repo/:ref/:rest*',
    handler(req, res, { params }) {
      const p = repoPath(params.owner, params.repo, params.ref, params.rest)
      if (!p || !isFile(p)) return sendText(res, 404, '404: Not Found')
      sendText(res, 200, fs.readFileSync(p))
    },
  },
]
