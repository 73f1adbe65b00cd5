// The editor colours its text on the page's thread at every change, block by block (its own split:
// blank lines, but never inside a fence, an open bracket or tag). A block's colouring grows with
// about the square of its lines and marks (the line split after the grammar walks the whole block
// once per line, and the grammar's links, tags and emphasis scan ahead from each mark), so a long
// paragraph of quotes or brackets freezes the window for seconds. Texts past these bounds are
// edited without colours.
import { splitBlocks } from '../../../node_modules/@uiw/react-md-editor/esm/components/TextArea/splitBlocks.js'

/** Longer texts are never coloured: colouring them all when they are set takes too long. */
const HIGHLIGHT_MAX_CHARS = 16_000
/** Weight of the costliest block, re-coloured at each key typed in it. */
const HIGHLIGHT_MAX_BLOCK_WEIGHT = 150_000
/** Weight of all blocks, coloured when the text is set. */
const HIGHLIGHT_MAX_TEXT_WEIGHT = 300_000

// Punctuation starts the tokens of the Markdown grammar and of the code grammars in fences.
const isMark = (code: number) => (code > 32 && code < 48) || (code > 57 && code < 65) || (code > 90 && code < 97) || (code > 122 && code < 127)

function blockWeight(block: string): number {
  let lines = 1
  let marks = 0
  for (let i = 0; i < block.length; i++) {
    const code = block.charCodeAt(i)
    if (code === 10) lines++
    else if (isMark(code)) marks++
  }
  return (lines + marks) ** 2
}

/** Whether the editor may colour this text while it is edited. */
export function highlightFits(text: string): boolean {
  if (text.length > HIGHLIGHT_MAX_CHARS) return false
  let total = 0
  for (const block of splitBlocks(text)) {
    const weight = blockWeight(block)
    total += weight
    if (weight > HIGHLIGHT_MAX_BLOCK_WEIGHT || total > HIGHLIGHT_MAX_TEXT_WEIGHT) return false
  }
  return true
}
