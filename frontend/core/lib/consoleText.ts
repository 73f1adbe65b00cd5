// The host writes console lines to standard output with only the first argument, as text:
// an object arrives as "[object Object]" and whatever follows the first argument is lost.
// Each line is therefore joined into one readable text before it reaches the console.
// Texts from outside (a server's message, a file name) reach that output too, so every argument is
// cut to a bounded length and its control characters are escaped: no raw terminal escape gets
// through, and a line break inside a value cannot start a line of its own.

const LIMIT = 2000
const LEVELS = ['log', 'info', 'warn', 'error', 'debug'] as const

// By Unicode class: controls but the tab, line and paragraph separators, format characters (a
// bidirectional override would reorder the line in a terminal) and lone surrogates.
const UNSAFE = /(?!\t)[\p{Cc}\p{Zl}\p{Zp}\p{Cf}\p{Cs}]/u
const NAMED: Record<string, string> = { '\n': '\\n', '\r': '\\r' }

function escapeChar(ch: string): string {
  if (!UNSAFE.test(ch)) return ch
  const code = ch.codePointAt(0) ?? 0
  return NAMED[ch] ?? (code > 0xffff ? `\\u{${code.toString(16)}}` : `\\u${code.toString(16).padStart(4, '0')}`)
}

/** A text made safe for one console line: escaped, and cut after LIMIT characters with "…". */
function oneLine(text: string): string {
  if (text.length <= LIMIT && !UNSAFE.test(text)) return text
  let out = ''
  // By code point, so a cut never splits a surrogate pair or an escape.
  for (const ch of text) {
    const piece = escapeChar(ch)
    if (out.length + piece.length > LIMIT) return `${out}…`
    out += piece
  }
  return out
}

// JSON of a value that may be huge (a whole reply): once the text holds more than the line
// keeps, the rest is left out instead of written and then cut.
function boundedJson(value: unknown): string | undefined {
  let left = LIMIT
  // Each value takes no more of `left` than it writes, so nothing left out falls inside the line.
  return JSON.stringify(value, function (this: unknown, key: string, v: unknown) {
    if (left <= 0) return undefined
    left -= (Array.isArray(this) ? 0 : key.length) + (typeof v === 'string' ? v.length : 1)
    return v
  })
}

function rawText(value: unknown): string {
  if (typeof value === 'string') return value
  if (value instanceof Error) return value.message ? `${value.name}: ${value.message}` : value.name
  if (value === null || typeof value !== 'object') return String(value)
  try {
    return boundedJson(value) ?? String(value)
  } catch {
    return String(value) // a cycle, or a value JSON cannot take
  }
}

/** One console argument as a person reads it: an error by its message, other objects as JSON. */
export function consoleText(value: unknown): string {
  return oneLine(rawText(value))
}

/** Makes every console call of the page write one line holding all its arguments. */
export function installReadableConsole(target: Console = console): void {
  for (const level of LEVELS) {
    const write = target[level].bind(target)
    target[level] = (...args: unknown[]) => write(args.map(consoleText).join(' '))
  }
}
