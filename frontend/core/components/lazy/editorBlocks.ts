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
