// What the page benchmarks share: a display and session bus of their own, the
// executable, and the loopback servers the build talks to.
import { spawn, spawnSync } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'

export const root = path.resolve(import.meta.dirname, '..')
export const buildDir = path.join(root, process.env.VANTOREL_BUILD_DIR ?? 'build')
export const fakePort = process.env.VANTOREL_FAKE_PORT ?? '47831'
export const releasePort = process.env.VANTOREL_RELEASE_PORT ?? '47832'
process.env.VANTOREL_FAKE_PORT = fakePort
process.env.VANTOREL_RELEASE_PORT = releasePort
process.env.VANTOREL_EXE ??= path.join(buildDir, 'vantorel-desktop')

// Without a display, runs this script again under Xvfb with a private session bus,
// whose home (and any keyring it starts) is a throw-away folder; never returns then.
export function ensureDisplay() {
  if (process.env.DISPLAY) return
  const busHome = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-bench-bus-'))
  const r = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1600x1000x24', 'dbus-run-session', '--', process.execPath,
    ...process.argv.slice(1)], {
    stdio: 'inherit',
    env: { ...process.env, HOME: busHome, XDG_CONFIG_HOME: path.join(busHome, '.config'),
      XDG_DATA_HOME: path.join(busHome, '.local/share'), XDG_CACHE_HOME: path.join(busHome, '.cache') },
  })
  fs.rmSync(busHome, { recursive: true, force: true, maxRetries: 5 })
  process.exit(r.status ?? 1)
}

export function requireBuilt(...programs) {
  for (const program of programs.length ? programs : [process.env.VANTOREL_EXE]) {
    if (!fs.existsSync(program)) {
      console.error(`${path.basename(process.argv[1])}: ${program} is missing; build first (bash scripts/test, or cmake --build build)`)
      process.exit(1)
    }
  }
}

// The end-to-end harness, which resolves its npm packages from the front end's install.
export async function harness() {
  const link = path.join(root, 'e2e/node_modules')
  fs.rmSync(link, { force: true })
  fs.symlinkSync('../frontend/node_modules', link, 'dir')
  return import('../e2e/harness.mjs')
}

function startServer(args, what) {
  const child = spawn(process.execPath, args, { stdio: ['ignore', 'pipe', 'inherit'] })
  return new Promise((resolve, reject) => {
    let out = ''
    child.stdout.on('data', (d) => {
      out += d
      if (/^listening on/m.test(out)) resolve(child)
    })
    child.on('exit', () => reject(new Error(`${what} could not start (is the port taken?)`)))
  })
}

// The sample server and the release host on the ports the build was configured with,
// so the page meets neither a failed catalog nor a failed update check.
export async function startServers() {
  const fake = await startServer([path.join(root, 'dev/fake-server/server.mjs'), '--port', fakePort],
    `the sample server on port ${fakePort}`)
  let release
  try {
    release = await startServer([path.join(root, 'dev/fake-server/release-server.mjs'), '--dir',
      path.join(buildDir, 'release-host'), '--port', releasePort], `the release host on port ${releasePort}`)
  } catch (e) {
    fake.kill()
    throw e
  }
  const stop = () => {
    fake.kill()
    release.kill()
  }
  process.on('exit', stop)
  return { stop }
}

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2
}
