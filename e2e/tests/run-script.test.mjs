// scripts/run started again while one runs: it uses the servers that answer and the app start
// ends as a second copy's does, saying so in plain lines. The build steps are stood in for; the
// servers, the script and the app are real, without a session bus as under `xvfb-run scripts/run`.
import assert from 'node:assert/strict'
import { spawn, spawnSync } from 'node:child_process'
import fs from 'node:fs'
import http from 'node:http'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { makeHome, processes, waitFor } from '../harness.mjs'

const root = path.resolve(import.meta.dirname, '../..')
const exe = process.env.VANTOREL_EXE ?? path.join(root, 'build/vantorel-desktop')
const fakePort = process.env.VANTOREL_FAKE_PORT ?? '47831' // e2e/run's sample server answers there
const releasePort = process.env.VANTOREL_RELEASE_PORT ?? '47832'

let home, env
before(() => {
  home = makeHome()
  const stubs = path.join(home, 'stubs')
  fs.mkdirSync(stubs)
  // The build is done already; the packages are there.
  const stub = (name, body) => fs.writeFileSync(path.join(stubs, name), `#!/bin/sh\n${body}\n`, { mode: 0o755 })
  stub('cmake', 'exit 0')
  stub('npm', 'exit 0')
  stub('dpkg-query', "printf 'install ok installed'")
  env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    PATH: `${stubs}:${process.env.PATH}`,
    VANTOREL_BUILD_DIR: path.dirname(exe),
    VANTOREL_FAKE_PORT: fakePort,
    VANTOREL_RELEASE_PORT: releasePort,
    DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/vantorel-no-bus',
    NO_AT_BRIDGE: '1',
  }
})
after(() => fs.rmSync(home, { recursive: true, force: true }))

function runScript(extraEnv = {}) {
  const child = spawn(path.join(root, 'scripts/run'), [], { cwd: root, env: { ...env, ...extraEnv } })
  const run = { child, out: '', err: '', exited: undefined }
  child.stdout.on('data', (d) => (run.out += d))
  child.stderr.on('data', (d) => (run.err += d))
  child.once('exit', (code, signal) => (run.exited = code ?? signal))
  return run
}

// flock says 75 when another process holds the lock; the app makes the file when it takes it.
const lockFile = () => path.join(home, '.local/share/com.vantorel.desktop/instance.lock')
const lockHeld = () => spawnSync('flock', ['-n', '-E', '75', lockFile(), 'true']).status === 75

// A stack trace's frames, or the old advice that the port might be taken.
const noStack = (text) => {
  assert.doesNotMatch(text, /^\s+at /m)
  assert.doesNotMatch(text, /is its port taken/)
}

test('a second scripts/run uses the running servers and ends with 0, saying the app already runs', async () => {
  // The sample server is e2e/run's, as a first run's would be; the first run starts the release host.
  const first = runScript()
  let second
  try {
    await waitFor(() => lockHeld() || first.exited !== undefined, { timeout: 60000, what: 'the first run’s app' })
    assert.equal(first.exited, undefined, first.out + first.err)
    assert.match(first.out, new RegExp(`sample server: already running on http://127\\.0\\.0\\.1:${fakePort}`))
    assert.match(first.out, /release host: listening on https:\/\/127\.0\.0\.1:/)

    second = runScript()
    await waitFor(() => second.exited !== undefined, { timeout: 60000, what: 'the second run to end' })
    assert.equal(second.exited, 0, second.out + second.err)
    assert.match(second.out, new RegExp(`release host: already running on https://127\\.0\\.0\\.1:${releasePort}`))
    assert.match(second.err, /Vantorel Desktop already runs on this data folder/)
    noStack(second.out + second.err)
    assert.equal(first.exited, undefined, 'the first run goes on')
  } finally {
    // Ending the first run's app ends that run, which stops its release host.
    await waitFor(
      () => {
        for (const p of processes().filter((p) => p.ppid === first.child.pid && p.comm.startsWith('vantorel-deskto'))) {
          try {
            process.kill(p.pid, 'SIGTERM')
          } catch {
            /* gone meanwhile */
          }
        }
        return first.exited !== undefined
      },
      { timeout: 60000, what: 'the first run to end' },
    )
    if (second?.exited === undefined) second?.child.kill()
  }
  noStack(first.out + first.err)
})

test('scripts/run says plainly when another program holds a server port', async () => {
  const other = http.createServer((req, res) => res.writeHead(404).end())
  await new Promise((r) => other.listen(0, '127.0.0.1', r))
  try {
    const run = runScript({ VANTOREL_RELEASE_PORT: String(other.address().port) })
    await waitFor(() => run.exited !== undefined, { timeout: 60000, what: 'the run to end' })
    assert.equal(run.exited, 1)
    assert.match(run.err, /another program holds the release host's port/)
    noStack(run.out + run.err)
    assert.equal(lockHeld(), false, 'no app was started')
  } finally {
    other.close()
  }
})
