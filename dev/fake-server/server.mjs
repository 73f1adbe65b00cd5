#!/usr/bin/env node
// Loopback stand-in for every server the app talks to. Route modules in
// routes/*.mjs export `routes`: [{ method, path, handler(req, res, ctx) }],
// where `path` is a string with :params or a RegExp.
import http from 'node:http'
import fs from 'node:fs'
import path from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { sendJson } from './util.mjs'
import { takeReadPace } from './routes/held-replies.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))
const APP_ORIGIN = 'vantorel://localhost'

function compile(route) {
  if (route.path instanceof RegExp) return { ...route, match: (p) => p.match(route.path)?.groups ?? (route.path.test(p) ? {} : null) }
  const names = []
  const re = new RegExp('^' + route.path.replace(/:([A-Za-z_]+)\*?/g, (m, n) => {
    names.push(n)
    return m.endsWith('*') ? '(.+)' : '([^/]+)'
  }) + '$')
  return {
    ...route,
    match(p) {
      const m = p.match(re)
      if (!m) return null
      return Object.fromEntries(names.map((n, i) => [n, decodeURIComponent(m[i + 1])]))
    },
  }
}

export async function loadRoutes() {
  const dir = path.join(here, 'routes')
  const files = fs.readdirSync(dir).filter((f) => f.endsWith('.mjs')).sort()
  const all = []
  for (const f of files) {
    const mod = await import(pathToFileURL(path.join(dir, f)).href)
    for (const r of mod.routes ?? []) all.push(compile(r))
  }
  return all
}

// `pace` (bytes a second), when given, reads the body as a slow server would.
function readBody(req, pace) {
  return new Promise((resolve) => {
    const chunks = []
    req.on('data', (c) => {
      chunks.push(c)
      if (!pace) return
      req.pause()
      setTimeout(() => req.resume(), Math.ceil((c.length / pace) * 1000))
    })
    req.on('end', () => resolve(Buffer.concat(chunks)))
  })
}

export async function createServer({ log = false } = {}) {
  const routes = await loadRoutes()
  const state = {} // shared mutable sample state, per server instance
  const server = http.createServer(async (req, res) => {
    res.setHeader('Access-Control-Allow-Origin', req.headers.origin === APP_ORIGIN ? APP_ORIGIN : '*')
    res.setHeader('Access-Control-Allow-Headers', 'Authorization, Content-Type, x-api-key, anthropic-version')
    res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT, PATCH, DELETE, OPTIONS')
    if (req.method === 'OPTIONS') {
      res.writeHead(204)
      return res.end()
    }
    const url = new URL(req.url, 'http://127.0.0.1')
    const body = await readBody(req, takeReadPace(state, req.method, url.pathname))
    // Test hook: back to the sample data, so one test file's uploads and sessions never reach the next.
    if (req.method === 'POST' && url.pathname === '/__test/reset') {
      for (const key of Object.keys(state)) delete state[key]
      return sendJson(res, 200, { ok: true })
    }
    if (log) console.log(`${req.method} ${url.pathname}${url.search}`)
    for (const r of routes) {
      if (r.method !== req.method && r.method !== '*') continue
      const params = r.match(url.pathname)
      if (!params) continue
      const ctx = { params, url, query: url.searchParams, body, state, server, json: () => JSON.parse(body.toString('utf8') || 'null') }
      try {
        return await r.handler(req, res, ctx)
      } catch (e) {
        return sendJson(res, 500, { error: String(e?.message ?? e) })
      }
    }
    sendJson(res, 404, { error: 'Not found' })
  })
  return server
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const portArg = process.argv.indexOf('--port')
  const port = portArg > 0 ? Number(process.argv[portArg + 1]) : Number(process.env.PORT ?? 0)
  const server = await createServer({ log: process.argv.includes('--log') })
  // A taken port is an everyday case for the scripts that start this: one plain line, no stack.
  server.once('error', (e) => {
    console.error(`sample server: ${e.code === 'EADDRINUSE' ? `port ${port} is taken` : e.message}`)
    process.exit(1)
  })
  server.listen(port, '127.0.0.1', () => {
    // First line of output: the address, for scripts that start the server.
    console.log(`listening on http://127.0.0.1:${server.address().port}`)
  })
}
