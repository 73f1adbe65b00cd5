// The first run on a fresh machine: scripts/setup and scripts/run with the package manager, the
// virtual display and the build stood in for by stubs that write down how they were called.
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { afterEach, beforeEach, test } from 'node:test'

const root = path.resolve(import.meta.dirname, '../..')

let dir, calls, env
beforeEach(() => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-first-run-'))
  calls = path.join(dir, 'calls')
  const stubs = path.join(dir, 'stubs')
  fs.mkdirSync(stubs)
  const stub = (name, body) =>
    fs.writeFileSync(path.join(stubs, name), `#!/bin/sh\necho "${name} $*" >> "${calls}"\n${body}\n`, { mode: 0o755 })
  // Nothing is installed yet; npm's packages are (the lock file's stamp matches).
  stub('dpkg-query', 'exit 1')
  stub('sudo', 'exec "$@"')
  stub('npm', 'exit 0')
  // While the file "locked" is there, apt-get fails at once as apt does when another program
  // holds the lock; given time to wait, it waits until the other program is done.
  stub(
    'apt-get',
    `case "$*" in
  *Timeout=0*) if [ -e "${dir}/locked" ]; then
      echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 812 (unattended-upgr)" >&2
      echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
      exit 100; fi ;;
  *) rm -f "${dir}/locked" ;;
esac
if [ -e "${dir}/unknown" ]; then echo "E: Unable to locate package fonts-inter" >&2; exit 100; fi`,
  )
  stub('xvfb-run', 'exit 0')
  env = { ...process.env, PATH: `${stubs}:${process.env.PATH}`, DISPLAY: ':99' }
  delete env.WAYLAND_DISPLAY
})
afterEach(() => fs.rmSync(dir, { recursive: true, force: true }))

const called = () => (fs.existsSync(calls) ? fs.readFileSync(calls, 'utf8').trim().split('\n') : [])
const apt = () => called().filter((c) => c.startsWith('apt-get '))
const run = (script, extraEnv = {}) =>
  spawnSync(path.join(root, script), [], { cwd: root, env: { ...env, ...extraEnv }, encoding: 'utf8', timeout: 60000 })

test('setup installs what is missing without waiting when the package manager is free', () => {
  const r = run('scripts/setup')
  assert.equal(r.status, 0, r.stderr)
  assert.match(r.stdout, /^setup: installing cmake /m)
  assert.doesNotMatch(r.stdout, /waiting/)
  assert.deepEqual(
    apt().map((c) => c.split(' ').slice(0, 4).join(' ')),
    ['apt-get -o DPkg::Lock::Timeout=0 update', 'apt-get -o DPkg::Lock::Timeout=0 install'],
  )
})

test('setup waits for the package manager another program is using, and says so', () => {
  fs.writeFileSync(path.join(dir, 'locked'), '')
  const r = run('scripts/setup')
  assert.equal(r.status, 0, r.stderr)
  assert.match(r.stdout, /setup: another program is using the package manager .*; waiting up to 20 minutes for it to finish/)
  assert.doesNotMatch(r.stderr, /Could not get lock/)
  assert.deepEqual(
    apt().map((c) => c.split(' ').slice(0, 4).join(' ')),
    [
      'apt-get -o DPkg::Lock::Timeout=0 update',
      'apt-get -o DPkg::Lock::Timeout=1200 update',
      'apt-get -o DPkg::Lock::Timeout=0 install',
    ],
  )
})

test('setup stops with apt-get’s own error when the lock is not what failed', () => {
  fs.writeFileSync(path.join(dir, 'unknown'), '')
  const r = run('scripts/setup')
  assert.notEqual(r.status, 0)
  assert.match(r.stderr, /Unable to locate package fonts-inter/)
  assert.doesNotMatch(r.stdout, /waiting/)
  assert.ok(!apt().some((c) => c.includes(' install ')), 'nothing is installed')
})

test('scripts/run without a display sets the machine up, then runs itself on a virtual display', () => {
  const r = run('scripts/run', { DISPLAY: '' })
  assert.equal(r.status, 0, r.stderr)
  assert.match(r.stdout, /running on a virtual display under xvfb-run/)
  const order = called().filter((c) => /^(apt-get|xvfb-run) /.test(c))
  assert.match(order.at(-1), new RegExp(`^xvfb-run -a -s -screen 0 1600x1000x24 ${path.join(root, 'scripts/run')}$`))
  assert.ok(order.slice(0, -1).some((c) => c.includes(' install ')), 'the packages, xvfb among them, come first')
})
