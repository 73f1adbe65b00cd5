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

it('joins every argument of a call into one line', () => {
  const lines: unknown[][] = []
  const target = { log: (...a: unknown[]) => lines.push(a), info: () => {}, warn: () => {}, error: (...a: unknown[]) => lines.push(a), debug: () => {} }
  installReadableConsole(target as unknown as Console)
  target.error('Install failed:', new Error('no space'))
  target.log('[Cache] Cleared:', 'all', { n: 2 })
  expect(lines).toEqual([['Install failed: Error: no space'], ['[Cache] Cleared: all {"n":2}']])
})
