// GitHub's contents API (under /github-api) and raw files (under
// /github-raw) for the sample repositories in data/github/<owner>/<repo>/<ref>/.
// Any contents path with a segment named "rate-limited" answers as GitHub
// does once the limit on unauthenticated requests is reached; a path whose
// last segment is "names-itself" lists a SKILL.md and, as its folder, itself.
// Four more, for the app's bounds: "endless-listing" answers a listing that never
// ends, "wide-listing" one of a million small entries (13 MB, under the install's
// byte bound) that are neither files nor folders, "stalled-download" lists a SKILL.md
// whose download sends a few bytes and then nothing more, and "dripping-download"
// lists a SKILL.md whose download sends one byte every two seconds, never long
// enough without one to stall.
import fs from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { sendJson, sendText } from '../util.mjs'

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'data', 'github')

// Each of these replies ends when the client goes away, or at the latest after its bound.
const ENDLESS_BYTES = 512 * 1024 * 1024
const STALL_MS = 10 * 60 * 1000
const DRIP_MS = 2000

function endlessListing(res, rel) {
  res.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8' })
  let gone = false
  res.on('close', () => (gone = true))
  let n = 0
  let sent = 0
  res.write('[')
  const pump = () => {
    while (!gone && sent < ENDLESS_BYTES) {
      let chunk = ''
      for (let i = 0; i < 256; i++, n++) chunk += JSON.stringify({ type: 'file', name: `f${n}.md`, path: `${rel}/f${n}.md`, size: 1 }) + ','
      sent += chunk.length
      if (!res.write(chunk)) return void res.once('drain', pump)
    }
    res.end()
  }
  pump()
}

const WIDE_ENTRIES = 1_000_000
let wideBody
function wideListing(res) {
  wideBody ??= Buffer.from(`[${'{"type":"x"},'.repeat(WIDE_ENTRIES - 1)}{"type":"x"}]`)
  res.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': wideBody.length })
  res.end(wideBody)
}

function stalledDownload(res) {
  res.writeHead(200, { 'Content-Type': 'application/octet-stream' })
  res.write('# Stalled\n')
  const timer = setTimeout(() => res.end(), STALL_MS)
  res.on('close', () => clearTimeout(timer))
}

function drippingDownload(res) {
  res.writeHead(200, { 'Content-Type': 'application/octet-stream' })
  res.write('#')
  const drip = setInterval(() => res.write('.'), DRIP_MS)
  const timer = setTimeout(() => res.end(), STALL_MS)
  res.on('close', () => {
    clearInterval(drip)
    clearTimeout(timer)
  })
}

// Folders whose listing names one SKILL.md that misbehaves when downloaded.
const ONE_FILE_FOLDERS = ['stalled-download', 'dripping-download']

function inside(base, rel) {
  const full = path.resolve(base, rel)
  return full === base || full.startsWith(base + path.sep) ? full : null
}

function refDir(owner, repo, ref) {
  const repoDir = inside(root, path.join(owner, repo))
  if (!repoDir || !fs.existsSync(repoDir)) return { repoDir: null }
  const dir = inside(repoDir, ref)
  return { repoDir, dir: dir && fs.existsSync(dir) ? dir : null }
}

function decode(s) {
  try {
    return decodeURIComponent(s ?? '')
  } catch {
    return null
  }
}

export const routes = [
  {
    method: 'GET',
    path: /^\/github-api\/repos\/(?<owner>[^/]+)\/(?<repo>[^/]+)\/contents(?:\/(?<path>.*))?$/,
    handler(req, res, ctx) {
      const owner = decode(ctx.params.owner)
      const repo = decode(ctx.params.repo)
      const rel = (decode(ctx.params.path) ?? '').replace(/\/+$/, '')
      const ref = ctx.query.get('ref') || 'main'
      if (rel.split('/').includes('rate-limited')) {
        return sendJson(
          res,
          403,
          { message: 'API rate limit exceeded for 127.0.0.1.', documentation_url: 'https://docs.github.com/rest/overview/resources-in-the-rest-api#rate-limiting' },
          { 'x-ratelimit-limit': '60', 'x-ratelimit-remaining': '0' },
        )
      }
      if (rel.split('/').at(-1) === 'endless-listing') return endlessListing(res, rel)
      if (rel.split('/').at(-1) === 'wide-listing') return wideListing(res)
      if (ONE_FILE_FOLDERS.includes(rel.split('/').at(-1))) {
        return sendJson(res, 200, [{ type: 'file', name: 'SKILL.md', path: `${rel}/SKILL.md`, size: 12 }])
      }
      if (rel.split('/').at(-1) === 'names-itself') {
        return sendJson(res, 200, [
          { type: 'file', name: 'SKILL.md', path: `${rel}/SKILL.md`, size: 12 },
          { type: 'dir', name: 'names-itself', path: rel, size: 0 },
        ])
      }
      const { repoDir, dir } = refDir(owner, repo, ref)
      if (!repoDir) return sendJson(res, 404, { message: 'Not Found' })
      if (!dir) return sendJson(res, 404, { message: `No commit found for the ref ${ref}` })
      const target = inside(dir, rel)
      if (!target || !fs.existsSync(target)) return sendJson(res, 404, { message: 'Not Found' })
      const entry = (full) => {
        const p = path.relative(dir, full).split(path.sep).join('/')
        const isDir = fs.statSync(full).isDirectory()
        return {
          type: isDir ? 'dir' : 'file',
          name: path.basename(full),
          path: p,
          size: isDir ? 0 : fs.statSync(full).size,
          download_url: isDir ? null : `http://${req.headers.host}/github-raw/${owner}/${repo}/${ref}/${p}`,
        }
      }
      if (fs.statSync(target).isFile()) {
        return sendJson(res, 200, { ...entry(target), encoding: 'base64', content: fs.readFileSync(target).toString('base64') })
      }
      const names = fs.readdirSync(target).sort()
      sendJson(res, 200, names.map((n) => entry(path.join(target, n))))
    },
  },
  {
    method: 'GET',
    path: /^\/github-raw\/(?<owner>[^/]+)\/(?<repo>[^/]+)\/(?<ref>[^/]+)\/(?<path>.+)$/,
    handler(req, res, ctx) {
      if (/(^|\/)names-itself\/SKILL\.md$/.test(decode(ctx.params.path) ?? '')) return sendText(res, 200, '# Loops\n', 'text/plain')
      if (/(^|\/)stalled-download\/SKILL\.md$/.test(decode(ctx.params.path) ?? '')) return stalledDownload(res)
      if (/(^|\/)dripping-download\/SKILL\.md$/.test(decode(ctx.params.path) ?? '')) return drippingDownload(res)
      const { dir } = refDir(decode(ctx.params.owner), decode(ctx.params.repo), decode(ctx.params.ref))
      const target = dir && inside(dir, decode(ctx.params.path) ?? '')
      if (!target || !fs.existsSync(target) || !fs.statSync(target).isFile()) return sendText(res, 404, '404: Not Found')
      sendText(res, 200, fs.readFileSync(target), 'application/octet-stream')
    },
  },
]
