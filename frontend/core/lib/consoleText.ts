// The host writes console lines to standard output with only the first argument, as text:
// an object arrives as "[object Object]" and whatever follows the first argument is lost.
// Each line is therefore joined into one readable text before it reaches the console.

const LIMIT = 2000
const LEVELS = ['log', 'info', 'warn', 'error', 'debug'] as const

/** One console argument as a person reads it: an error by its message, other objects as JSON. */
export function consoleText(value: unknown): string {
  if (typeof value === 'string') return value
  if (value instanceof Error) return value.message ? `${value.name}: ${value.message}` : value.name
  if (value === null || typeof value !== 'object') return String(value)
  let text: string
  try {
    text = JSON.stringify(value) ?? String(value)
  } catch {
    text = String(value) // a cycle, or a value JSON cannot take
  }
  return text.length > LIMIT ? `${text.slice(0, LIMIT)}…` : text
}

/** Makes every console call of the page write one line holding all its arguments. */
export function installReadableConsole(target: Console = console): void {
  for (const level of LEVELS) {
    const write = target[level].bind(target)
    target[level] = (...args: unknown[]) => write(args.map(consoleText).join(' '))
  }
}
