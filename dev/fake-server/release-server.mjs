#!/usr/bin/env node
// Loopback release host for the updater: serves the release manifest and a
// signed executable over HTTPS, with a certificate and a minisign key pair
// made at test time in a state folder.
//
//   node release-server.mjs --dir DIR --setup [--cmake-args]
//       makes the keys and certificate (once) and prints the build settings
//       as JSON: { pubkey, ca, endpoint }, or as cmake -D arguments, one a line.
//   node release-server.mjs --dir DIR [--port 47832] [--release 0.2.8 --artifact FILE] [--tamper]
//       serves; prints "listening on https://127.0.0.1:PORT" first.
//
// While running, the release on offer is set with POST /__release
// {version, artifact (a file path), notes?, tamper?, fromVersion?} and withdrawn
// with DELETE /__release (the manifest then answers 204).
import https from 'node:https'
import fs from 'node:fs'
import path from 'node:path'
import { execFileSync } from 'node:child_process'
import { fileURLToPath } from 'node:url'

export const DEFAULT_PORT = Number(process.env.VANTOREL_RELEASE_PORT ?? 47832)
export const MANIFEST_PATH = '/releases/latest/download/latest.json'
const ARTIFACT_NAME = 'vantorel-desktop'

function files(dir) {
  return {
    pub: path.join(dir, 'minisign.pub'),
    sec: path.join(dir, 'minisign.key'),
    cert: path.join(dir, 'cert.pem'),
    key: path.join(dir, 'key.pem'),
  }
}

// Makes what is missing of the key pair and the certificate.
export function setupReleaseDir(dir, port = DEFAULT_PORT) {
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 })
  const f = files(dir)
  if (!fs.existsSync(f.pub) || !fs.existsSync(f.sec)) {
    execFileSync('minisign', ['-G', '-f', '-W', '-p', f.pub, '-s', f.sec], { stdio: 'ignore' })
  }
  if (!fs.existsSync(f.cert) || !fs.existsSync(f.key)) {
    // Self-signed and marked as an authority, so the same file is the test CA.
    execFileSync(
      'openssl',
      ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '30',
        '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost',
        '-addext', 'basicConstraints=critical,CA:TRUE', '-keyout', f.key, '-out', f.cert],
      { stdio: 'ignore' },
    )
  }
  return {
    pubkey: Buffer.from(fs.readFileSync(f.pub)).toString('base64'),
    ca: f.cert,
    endpoint: `https://127.0.0.1:${port}${MANIFEST_PATH}`,
  }
}

// Replaces every NUL-terminated copy of one version text in an executable
// with another of the same length: a stand-in for a newer build.
export function restampVersion(bytes, fromVersion, toVersion) {
  if (Buffer.byteLength(fromVersion) !== Buffer.byteLength(toVersion)) throw new Error('versions must have the same length')
  const from = Buffer.from(fromVersion + '\0')
  const to = Buffer.from(toVersion + '\0')
  const out = Buffer.from(bytes)
  let count = 0
  for (let at = out.indexOf(from); at >= 0; at = out.indexOf(from, at + from.length)) {
    to.copy(out, at)
    count += 1
  }
  if (count === 0) throw new Error(`version ${fromVersion} not found in the executable`)
  return out
}

// The version is bound into the trusted comment, which the updater checks.
function sign(dir, bytes, version) {
  const f = files(dir)
  const tmp = fs.mkdtempSync(path.join(dir, 'sign-'))
  try {
    const file = path.join(tmp, ARTIFACT_NAME)
    fs.writeFileSync(file, bytes)
    const comment = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${ARTIFACT_NAME}\tversion:${version}`
    execFileSync('minisign', ['-S', '-s', f.sec, '-m', file, '-x', `${file}.minisig`, '-t', comment], { stdio: 'ignore' })
    return fs.readFileSync(`${file}.minisig`).toString('base64')
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true })
  }
}

export function prepareRelease(dir, { version, artifact, notes, tamper = false, fromVersion }) {
  let bytes = fs.readFileSync(artifact)
  if (fromVersion) bytes = restampVersion(bytes, fromVersion, version)
  const signature = sign(dir, bytes, version)
  if (tamper) {
    bytes = Buffer.from(bytes)
    bytes[bytes.length - 1] ^= 0xff
  }
  return { version, notes: notes ?? `Release ${version}`, bytes, signature }
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = []
    req.on('data', (c) => chunks.push(c))
    req.on('end', () => resolve(Buffer.concat(chunks)))
    req.on('error', reject)
  })
}

export function createReleaseServer({ dir, log = false }) {
  const f = files(dir)
  const state = { release: null, requests: [] }
  const server = https.createServer({ cert: fs.readFileSync(f.cert), key: fs.readFileSync(f.key) }, async (req, res) => {
    const url = new URL(req.url, 'https://127.0.0.1')
    state.requests.push({ method: req.method, path: url.pathname, accept: req.headers.accept ?? null })
    if (log) console.log(`${req.method} ${url.pathname}`)
    const json = (status, body) => {
      res.writeHead(status, { 'Content-Type': 'application/json' })
      res.end(JSON.stringify(body))
    }
    try {
      if (req.method === 'GET' && url.pathname === MANIFEST_PATH) {
        const r = state.release
        if (!r) {
          res.writeHead(204)
          return res.end()
        }
        const port = server.address().port
        return json(200, {
          version: r.version,
          notes: r.notes,
          pub_date: new Date().toISOString(),
          platforms: {
            'linux-x86_64': {
              url: `https://127.0.0.1:${port}/releases/download/${r.version}/${ARTIFACT_NAME}`,
              signature: r.signature,
            },
          },
        })
      }
      const download = /^\/releases\/download\/([^/]+)\/([^/]+)$/.exec(url.pathname)
      if (req.method === 'GET' && download) {
        const r = state.release
        if (!r || download[1] !== r.version || download[2] !== ARTIFACT_NAME) return json(404, { error: 'Not found' })
        res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': r.bytes.length })
        return res.end(r.bytes)
      }
      if (url.pathname === '/__release' && req.method === 'POST') {
        const body = JSON.parse((await readBody(req)).toString('utf8'))
        state.release = prepareRelease(dir, body)
        return json(200, { version: state.release.version })
      }
      if (url.pathname === '/__release' && req.method === 'DELETE') {
        state.release = null
        res.writeHead(204)
        return res.end()
      }
      if (url.pathname === '/__requests' && req.method === 'GET') return json(200, state.requests)
      json(404, { error: 'Not found' })
    } catch (e) {
      json(500, { error: String(e?.message ?? e) })
    }
  })
  server.state = state
  return server
}

function arg(name) {
  const at = process.argv.indexOf(name)
  return at > 0 ? process.argv[at + 1] : undefined
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const dir = arg('--dir')
  if (!dir) {
    console.error('release-server: --dir DIR is required')
    process.exit(2)
  }
  const port = Number(arg('--port') ?? DEFAULT_PORT)
  const settings = setupReleaseDir(dir, port)
  if (process.argv.includes('--setup') && process.argv.includes('--cmake-args')) {
    console.log(`-DVANTOREL_UPDATE_PUBKEY=${settings.pubkey}`)
    console.log(`-DVANTOREL_UPDATE_TEST_CA=${path.resolve(settings.ca)}`)
  } else if (process.argv.includes('--setup')) {
    console.log(JSON.stringify(settings))
  } else {
    const server = createReleaseServer({ dir, log: process.argv.includes('--log') })
    const version = arg('--release')
    if (version) {
      server.state.release = prepareRelease(dir, {
        version,
        artifact: arg('--artifact'),
        fromVersion: arg('--from-version'),
        tamper: process.argv.includes('--tamper'),
      })
    }
    server.once('error', (e) => {
      console.error(`release host: ${e.code === 'EADDRINUSE' ? `port ${port} is taken` : e.message}`)
      process.exit(1)
    })
    server.listen(port, '127.0.0.1', () => {
      console.log(`listening on https://127.0.0.1:${server.address().port}`)
    })
  }
}
