// Text from outside (a server's error, what the back end passes on from the system) shown to the
// user: one line, without terminal escapes or marks that hide or reorder what it says, cut short.

const LIMIT = 200

// Marks that reorder or hide what follows (bidirectional embeddings, overrides and isolates,
// zero-width and invisible characters, a soft hyphen, tag characters): a text could show
// other words than it holds.
const INVISIBLE = /[\u00ad\u061c\u180e\u200b-\u200f\u202a-\u202e\u2060-\u2064\u2066-\u2069\ufeff\u{e0000}-\u{e007f}]/gu

// A whole terminal escape: control sequences (ESC [ or CSI), operating-system commands up to
// their terminator, and the two-character escapes. Left as they are, "[31m" would still show.
const ESCAPE = /(?:\u001b\[|\u009b)[0-?]*[ -/]*[@-~]|(?:\u001b\]|\u009d)[^\u0007\u001b\u009c]*(?:\u0007|\u001b\\|\u009c)?|\u001b[@-Z\\^_]/g

/** The text for one line of the interface, or null when nothing readable is left. */
export function outsideText(text: string, limit = LIMIT): string | null {
  const line = text
    .replace(ESCAPE, '')
    .replace(INVISIBLE, '')
    .replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029\s]+/g, ' ')
    .trim()
  if (!line) return null
  const chars = [...line]
  return chars.length > limit ? `${chars.slice(0, limit).join('')}…` : line
}
