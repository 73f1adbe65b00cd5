// Text from outside (a server's error, what the back end passes on from the system) shown to the
// user: one line, without terminal escapes or marks that hide or reorder what it says, cut short.

const LIMIT = 200

// Characters that show nothing themselves but hide or reorder what follows, by their Unicode
// class: format characters (bidirectional marks, zero-width characters, a soft hyphen, tag and
// annotation characters), the other default-ignorable ones (such as the Hangul fillers) and lone
// surrogates. Variation selectors stay: they choose how an emoji or a CJK character looks.
const INVISIBLE = /(?!\p{Variation_Selector})[\p{Cf}\p{Default_Ignorable_Code_Point}\p{Cs}]/gu

// A whole terminal escape: a control sequence (ESC [ or CSI), a string up to its terminator
// (operating-system command, device control, and the like), and the other escapes of ESC,
// intermediate bytes and a final one (ESC ( B). Left as they are, "[31m" or "(B" would still show.
const ESCAPE =
  /(?:\u001b\[|\u009b)[0-?]*[ -/]*[@-~]|(?:\u001b[\]PX^_]|[\u0090\u0098\u009d-\u009f])[^\u0007\u001b\u009c]*(?:\u0007|\u001b\\|\u009c)?|\u001b[ -/]*[0-~]/g

// Controls and line or paragraph separators end up as one space, as white space does.
const BREAKS = /[\p{Cc}\p{Zl}\p{Zp}\s]+/gu

/** The text for one line of the interface, or null when nothing readable is left. */
export function outsideText(text: string, limit = LIMIT): string | null {
  const line = text
    .replace(ESCAPE, '')
    .replace(INVISIBLE, '')
    .replace(BREAKS, ' ')
    .trim()
  if (!line) return null
  const chars = [...line]
  return chars.length > limit ? `${chars.slice(0, limit).join('')}…` : line
}
