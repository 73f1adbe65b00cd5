// The editor colours its text block by block, so that a key re-colours only the block it is in and
// a block too costly to colour stays plain on its own. A block ends where a run of blank lines
// starts (it keeps its leading blank lines, which indented code needs), never inside a fence or
// the front matter: the Markdown grammar reads those whole.

const FENCE = /^ {0,3}(`{3,}|~{3,})/
const BLANK = /^[ \t]*\r?\n?$/
const FRONT_MATTER = /^---\r?\n?$/

/** The text's blocks; joined, they give the text back. */
export function splitBlocks(text: string): string[] {
  const blocks: string[] = []
  let blockStart = 0
  // Where the blank lines after the current block's text start, while they run.
  let pending = -1
  let fence = ''
  let frontMatter = /^---\r?\n/.test(text)
  for (let start = 0, first = true; start < text.length; first = false) {
    const newline = text.indexOf('\n', start)
    const end = newline === -1 ? text.length : newline + 1
    const line = text.slice(start, end)
    if (frontMatter) {
      if (!first && FRONT_MATTER.test(line)) frontMatter = false
    } else if (fence) {
      const close = FENCE.exec(line)
      if (close && close[1][0] === fence[0] && close[1].length >= fence.length && BLANK.test(line.slice(close[0].length))) fence = ''
    } else if (BLANK.test(line)) {
      if (pending < 0 && start > blockStart) pending = start
    } else {
      // A `---` line after blank lines stays with the block above: on its own, the grammar
      // would read it as the start of a front matter.
      if (pending >= 0 && !FRONT_MATTER.test(line)) {
        blocks.push(text.slice(blockStart, pending))
        blockStart = pending
      }
      pending = -1
      const open = FENCE.exec(line)
      if (open) fence = open[1]
    }
    start = end
  }
  if (blockStart < text.length) blocks.push(text.slice(blockStart))
  return blocks
}

// A block is drawn in pieces of lines, each laid out on its own, so that a key or newly arrived
// colours re-lay only the piece they change. Where a piece ends depends only on the lines around
// it (one of about 16 lines ends a piece, unless another did within the 8 lines before it), so
// a line added or removed changes the pieces at the edit only: the pieces after it keep their
// text, and their nodes. Lines with no such end (a run of alike lines) are cut every 128 lines.
// A grammar can cut a line of punctuation into a token every character or two, so pieces are
// also cut at about 1,000 characters, and a line of 256 or more is a piece of its own: a key in
// a long line draws that line anew, not its neighbours.
const PIECE_SPACING = 8
const PIECE_MAX_LINES = 128
export const PIECE_MAX_CHARS = 1024
export const LONG_LINE_CHARS = 256

function endsPiece(text: string, start: number, end: number): boolean {
  let h = 0x811c9dc5
  for (let i = start; i < end; i++) h = Math.imul(h ^ text.charCodeAt(i), 0x01000193)
  return h >>> 28 === 0
}

/** The block's pieces; joined, they give the block back. */
export function splitPieces(block: string): string[] {
  const pieces: string[] = []
  let pieceStart = 0
  let lines = 0
  // Lines since the last that could end a piece.
  let sinceEnd = PIECE_SPACING
  for (let start = 0; start < block.length; ) {
    const newline = block.indexOf('\n', start)
    const end = newline === -1 ? block.length : newline + 1
    const long = end - start >= LONG_LINE_CHARS
    if (long && start > pieceStart) {
      pieces.push(block.slice(pieceStart, start))
      pieceStart = start
      lines = 0
    }
    lines++
    const ends = endsPiece(block, start, end)
    if ((ends && sinceEnd >= PIECE_SPACING) || lines >= PIECE_MAX_LINES || long || end - pieceStart >= PIECE_MAX_CHARS) {
      pieces.push(block.slice(pieceStart, end))
      pieceStart = end
      lines = 0
    }
    sinceEnd = ends ? 1 : sinceEnd + 1
    start = end
  }
  if (pieceStart < block.length) pieces.push(block.slice(pieceStart))
  return pieces
}
