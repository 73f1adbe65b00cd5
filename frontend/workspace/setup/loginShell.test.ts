// @vitest-environment node
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { quoteForShell } from '../playground/agentCommand'
import { loginShellLaunch } from './loginShell'

const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-shell-test-'))
afterAll(() => fs.rmSync(home, { recursive: true, force: true }))

function run(command: string, opts: { freshFolder?: boolean } = {}, shell = '/bin/sh') {
  const { file, args } = loginShellLaunch(command, opts)
  return execFileSync(file, args, { encoding: 'utf8', cwd: home, env: { PATH: '/usr/bin:/bin', HOME: home, SHELL: shell, TMPDIR: home } })
}

test.each([`it's`, `say "hi" $HOME \`x\` \\ done`, 'two\nlines', '', '‘curly’'])('a quoted value reaches the program whole: %j', (value) => {
  expect(run(`printf '%s' ${quoteForShell(value)}`)).toBe(value)
})

test('the login shell is $SHELL, else /bin/sh', () => {
  fs.writeFileSync(path.join(home, 'fake-shell'), '#!/bin/sh\nprintf "fake:%s|" "$@"\n', { mode: 0o755 })
  expect(run('true', {}, path.join(home, 'fake-shell'))).toBe('fake:-l|fake:-c|fake:true|')
  expect(run('echo ok', {}, '')).toBe('ok\n')
})

test('with no working folder the command starts in a fresh private folder', () => {
  const dir = run('pwd', { freshFolder: true }).trim()
  expect(path.basename(dir)).toMatch(/^vantorel-run-/)
  expect(fs.statSync(dir).mode & 0o777).toBe(0o700)
  expect(dir).not.toBe(home)
})
