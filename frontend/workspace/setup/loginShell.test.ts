// @vitest-environment node
// Real runs under each login shell; a shell that is not installed is skipped.
import { spawnSync } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { buildAgentArgs } from '../playground/agentCommand'
import { loginShellLaunch, oversizedArgument } from './loginShell'

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-shell-test-'))
afterAll(() => fs.rmSync(root, { recursive: true, force: true }))

// Only on the app's PATH: every profile below resets PATH and changes folder.
const appBin = path.join(root, 'app-bin')
fs.mkdirSync(appBin)
const report = `#!${process.execPath}
const vantorel = Object.keys(process.env).filter((k) => k.startsWith('VANTOREL_'))
process.stdout.write(JSON.stringify({ argv: process.argv.slice(2), cwd: process.cwd(), profile: process.env.FROM_PROFILE ?? null, path: process.env.PATH, vantorel }))
`
fs.writeFileSync(path.join(appBin, 'claude'), report, { mode: 0o755 })
fs.writeFileSync(path.join(appBin, 'not-runnable'), '#!/bin/sh\n', { mode: 0o644 })

const shells = [
  { name: 'sh', file: '/bin/sh', profile: ['.profile', 'PATH=/usr/bin:/bin; export PATH; FROM_PROFILE=sh; export FROM_PROFILE; cd /\n'] },
  { name: 'dash', file: '/usr/bin/dash', profile: ['.profile', 'PATH=/usr/bin:/bin; export PATH; FROM_PROFILE=dash; export FROM_PROFILE; cd /\n'] },
  { name: 'bash', file: '/bin/bash', profile: ['.profile', 'export PATH=/usr/bin:/bin FROM_PROFILE=bash; cd /\n'] },
  { name: 'zsh', file: '/usr/bin/zsh', profile: ['.zprofile', 'export PATH=/usr/bin:/bin FROM_PROFILE=zsh; cd /\n'] },
  { name: 'fish', file: '/usr/bin/fish', profile: ['.config/fish/config.fish', 'if status is-login\n  set -gx PATH /usr/bin /bin\n  set -gx FROM_PROFILE fish\n  cd /\nend\n'] },
  { name: 'tcsh', file: '/usr/bin/tcsh', profile: ['.login', 'setenv PATH /usr/bin:/bin\nsetenv FROM_PROFILE tcsh\ncd /\n'] },
]

function homeFor(shell: (typeof shells)[number]) {
  const home = path.join(root, `home-${shell.name}`)
  const [file, text] = shell.profile
  fs.mkdirSync(path.dirname(path.join(home, file)), { recursive: true })
  fs.writeFileSync(path.join(home, file), text)
  return home
}

function run(argv: string[], opts: { shell?: string; home?: string; freshFolder?: boolean } = {}) {
  const home = opts.home ?? homeFor(shells[0])
  const cwd = path.join(root, 'work')
  fs.mkdirSync(cwd, { recursive: true })
  const { file, args } = loginShellLaunch(argv, { freshFolder: opts.freshFolder })
  const env = { PATH: `${appBin}:/usr/bin:/bin`, HOME: home, SHELL: opts.shell ?? '/bin/sh', TMPDIR: root, LANG: 'C.UTF-8' }
  const r = spawnSync(file, args, { encoding: 'utf8', cwd, env, timeout: 60_000 })
  const json = r.stdout.slice(r.stdout.indexOf('{'))
  return { status: r.status, stderr: r.stderr, cwd, out: json ? JSON.parse(json) : null }
}

const injected = path.join(root, 'injected')
const task = [
  `it's "quoted" $HOME \${HOME} \`touch ${injected}\` $(touch ${injected}) ; touch ${injected} #`,
  `'\\'' \\' \\\\ !! %s ~ * ? [a] {a,b} & | > ${injected}`,
  'ends with a backslash \\',
].join(' ')
const prompt = `# Skill: x\n\nline two\n\n'; touch ${injected}; echo '\nlast line \\`

describe.each(shells)('login shell $name', (shell) => {
  test.skipIf(!fs.existsSync(shell.file))('the task and the system prompt arrive unchanged, with the profile applied', () => {
    for (const t of [task, '--help']) {
      const argv = buildAgentArgs({ permissionMode: 'acceptEdits', prompt, task: t })
      const r = run(argv, { shell: shell.file, home: homeFor(shell) })
      expect(r.stderr).toBe('')
      expect(r.status).toBe(0)
      expect(r.out.argv).toEqual(argv.slice(1))
      expect(r.out.profile).toBe(shell.name)
      // The profile's PATH first, then the app's, where the agent was found.
      expect(r.out.path.startsWith('/usr/bin:/bin:')).toBe(true)
      expect(r.out.path).toContain(appBin)
      expect(r.out.cwd).toBe(r.cwd)
      expect(r.out.vantorel).toEqual([])
    }
    expect(fs.existsSync(injected)).toBe(false)
  })
})

test('a missing, unrunnable or unset shell still starts the program', () => {
  for (const shell of [path.join(root, 'no-such-shell'), root, 'zsh', '']) expect(run(['claude', 'x'], { shell }).out.argv).toEqual(['x'])
})

test('empty arguments and many of them are kept', () => {
  const argv = ['claude', '', ' ', ...Array.from({ length: 30 }, (_, i) => `a${i}`), '']
  expect(run(argv).out.argv).toEqual(argv.slice(1))
})

test.each([
  ['no-such-agent', 127],
  [path.join(appBin, 'not-runnable'), 126],
])('a program that cannot start: %s exits with %i', (program, code) => {
  expect(run([program]).status).toBe(code)
})

test('with no working folder the program starts in a fresh private folder', () => {
  const dir = run(['claude'], { freshFolder: true }).out.cwd
  expect(path.basename(dir)).toMatch(/^vantorel-run-/)
  expect(fs.statSync(dir).mode & 0o777).toBe(0o700)
})

test('an install command is POSIX text read by /bin/sh, whatever the login shell', () => {
  const fish = shells.find((s) => s.name === 'fish')!
  if (!fs.existsSync(fish.file)) return
  const r = run(['/bin/sh', '-c', 'x=$(printf ok); claude "$x" "$FROM_PROFILE"'], { shell: fish.file, home: homeFor(fish) })
  expect(r.out.argv).toEqual(['ok', 'fish'])
})

describe('arguments near the system limit', () => {
  // The launcher's environment entry of argument n is "VANTOREL_ARG_<n>=" and the text, plus a NUL.
  const limitOf = (index: number) => 32 * 4096 - 1 - `VANTOREL_ARG_${index + 1}=`.length

  test('an argument as large as the launch can carry arrives whole', () => {
    const largest = 'é'.repeat(Math.floor(limitOf(1) / 2)) + 'x'.repeat(limitOf(1) % 2)
    const argv = ['claude', largest]
    expect(oversizedArgument(argv)).toBeNull()
    const r = run(argv)
    expect(r.stderr).toBe('')
    expect(r.out.argv).toEqual([largest])
  })

  test('one byte more is found before the launch, where it would fail in exec', () => {
    const over = 'x'.repeat(limitOf(1) + 1)
    expect(oversizedArgument(['claude', over])).toEqual({ index: 1, bytes: limitOf(1) + 1, limit: limitOf(1) })
    const r = run(['claude', over])
    expect(r.out).toBeNull()
    expect(r.stderr).toMatch(/Argument list too long/)
  })

  test.each([
    ['a short task', ['claude', '--', 'fix it'], null],
    ['a system prompt of multi-byte text', ['claude', '--system-prompt', '技'.repeat(50_000), '--', 'go'], 2],
    ['the task after a prompt that fits', ['claude', '--system-prompt', 'p', '--', 'x'.repeat(131_072)], 4],
  ])('%s', (_name, argv, index) => {
    expect(oversizedArgument(argv)?.index ?? null).toBe(index)
  })
})
