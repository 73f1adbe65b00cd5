import { consoleText, installReadableConsole } from './consoleText'

const cyclic: Record<string, unknown> = { a: 1 }
cyclic.self = cyclic

it.each([
  ['a text', 'a text', 'a text'],
  ['an error', new Error('disk full'), 'Error: disk full'],
  ['an error of its own kind', new TypeError('bad'), 'TypeError: bad'],
  ['an error without a message', new Error(''), 'Error'],
  ['an object', { status: 401, ok: false }, '{"status":401,"ok":false}'],
  ['a list', ['SKILL.md', 'run.sh'], '["SKILL.md","run.sh"]'],
  ['a number', 3, '3'],
  ['nothing', undefined, 'undefined'],
  ['null', null, 'null'],
  ['a cycle', cyclic, '[object Object]'],
])('%s reads as %j', (_, value, text) => {
  expect(consoleText(value)).toBe(text)
})

it('cuts a very long value', () => {
  const text = consoleText({ data: 'x'.repeat(5000) })
  expect(text.length).toBe(2001)
  expect(text.endsWith('…')).toBe(true)
})

it.each([
  ['a long server text', 'x'.repeat(100_000), `${'x'.repeat(2000)}…`],
  ['a line break that would forge a log line', 'ok\n[Auth] Token refreshed successfully', 'ok\\n[Auth] Token refreshed successfully'],
  ['a carriage return', 'done\rfake', 'done\\rfake'],
  ['a terminal escape', '\u001b[2J\u001b]0;title\u0007red', '\\u001b[2J\\u001b]0;title\\u0007red'],
  ['a C1 control and a line separator', 'a\u009bb\u2028c', 'a\\u009bb\\u2028c'],
  ['marks that reorder or hide text', 'a\u202eb\u2066c\u200bd\ufff9e', 'a\\u202eb\\u2066c\\u200bd\\ufff9e'],
  ['a format character beyond the first plane', 'a\u{1d173}b\u{e0041}', 'a\\u{1d173}b\\u{e0041}'],
  ['a tab and other text', 'name\tvalue — 名前', 'name\tvalue — 名前'],
  ['an error message from outside', new Error('bad\nError: forged'), 'Error: bad\\nError: forged'],
])('%s is kept on one line', (_, value, text) => {
  expect(consoleText(value)).toBe(text)
})

it('escapes before it cuts, and never splits an escape or a character', () => {
  const escapes = consoleText('\u001b'.repeat(1000))
  expect(escapes).toBe(`${'\\u001b'.repeat(333)}…`)
  const emoji = consoleText(`${'x'.repeat(1999)}😀😀`)
  expect(emoji).toBe(`${'x'.repeat(1999)}…`)
})

it('joins every argument of a call into one line', () => {
  const lines: unknown[][] = []
  const target = { log: (...a: unknown[]) => lines.push(a), info: () => {}, warn: () => {}, error: (...a: unknown[]) => lines.push(a), debug: () => {} }
  installReadableConsole(target as unknown as Console)
  target.error('Install failed:', new Error('no space'))
  target.log('[Cache] Cleared:', 'all', { n: 2 })
  expect(lines).toEqual([['Install failed: Error: no space'], ['[Cache] Cleared: all {"n":2}']])
})

it('writes a huge reply only as far as the line keeps, as the whole of it would read', () => {
  const reply = { skills: Array.from({ length: 20_000 }, (_, i) => ({ id: i, name: `skill ${i}`, tags: [1, 2, 3] })) }
  const whole = JSON.stringify(reply)
  const line = consoleText(reply)
  expect(line).toBe(`${whole.slice(0, 2000)}…`)
})
