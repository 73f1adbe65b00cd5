// Code highlighting as a step on the HTML tree. Runs in the preview worker only: the grammars are
// large, and some texts make them slow, which then costs the worker (ended past its budget) and
// never the window.
import type { Element, ElementContent, Root as HastRoot } from 'hast'
import { refractor } from 'refractor/core'
import type { CodePart } from './codeParts'

// Past this, code is shown without highlighting at once.
export const HIGHLIGHT_MAX_CHARS = 100_000
// A file shown as code keeps its numbered lines up to these; past them it is plain text.
export const CODE_MAX_CHARS = 512 * 1024
export const CODE_MAX_LINES = 20_000
// A longer line is laid out in pieces of this many characters, each a box of its own, so the page
// can draw it a few pieces per frame.
export const LINE_PIECE_CHARS = 1000
// A file's lines go to the page in parts of about this much HTML, each drawn in one go.
export const CODE_PART_CHARS = 8_000

/** The language named by a "language-…" class: the run of letters, digits and underscores. */
export function codeLanguage(node: Element): string | undefined {
  const classes = node.properties.className
  if (!Array.isArray(classes)) return undefined
  for (const name of classes) {
    const match = /^language-(\w+)/.exec(String(name))
    if (match) return match[1]
  }
  return undefined
}

function countNodes(nodes: ElementContent[]): number {
  let count = 0
  const stack = [...nodes]
  while (stack.length > 0) {
    const node = stack.pop()!
    count++
    if (node.type === 'element') stack.push(...node.children)
  }
  return count
}

/** The tokens of `code`, or undefined when the language is not known (shown as it is). */
export function highlightCode(code: string, language: string): ElementContent[] | undefined {
  if (code.length > HIGHLIGHT_MAX_CHARS || !refractor.registered(language)) return undefined
  return refractor.highlight(code, language).children as ElementContent[]
}

/** The fenced blocks with a language (`pre > code.language-*`), in document order. */
export function languageBlocks(tree: HastRoot): Element[] {
  const found: Element[] = []
  const stack: (HastRoot | Element)[] = [tree]
  while (stack.length > 0) {
    const parent = stack.pop()!
    for (let i = parent.children.length - 1; i >= 0; i--) {
      const node = parent.children[i]
      if (node.type !== 'element') continue
      if (node.tagName === 'pre' && node.children.length === 1) {
        const code = node.children[0]
        if (code.type === 'element' && code.tagName === 'code' && codeLanguage(code)) {
          found.push(code)
          continue
        }
      }
      stack.push(node)
    }
  }
  return found.reverse()
}

const codeText = (code: Element) => code.children.map((c) => (c.type === 'text' ? c.value : '')).join('')

/** Drops the line break the parser ends each fenced block with, before anything is sent. */
export function trimCodeBlocks(blocks: Element[]) {
  for (const code of blocks) {
    const text = codeText(code)
    code.children = [{ type: 'text', value: text.endsWith('\n') ? text.slice(0, -1) : text }]
  }
}

/**
 * Highlights the fenced blocks in place, first to last, while the tree stays within `nodeBudget`
 * nodes (`nodes` is its size now); blocks past that stay plain.
 */
export function highlightBlocks(blocks: Element[], nodes: number, nodeBudget: number) {
  for (const code of blocks) {
    const tokens = highlightCode(codeText(code), codeLanguage(code)!)
    if (!tokens) continue
    const added = countNodes(tokens) - code.children.length
    if (nodes + added > nodeBudget) return
    nodes += added
    code.children = tokens
  }
}

const escape = (text: string) => text.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`)

// Writes the lines; a token across a line break (or a piece's end) is closed there and opened
// again after, so every line and piece stands alone.
class LineWriter {
  readonly parts: CodePart[] = []
  private out: string[] = []
  private rest: string[] | undefined
  // Writing the end of a line begun in the part before.
  private inRest = false
  private size = 0
  private ended = 0
  private readonly open: string[] = []
  private line = 0
  private inLine = false
  private used = 0

  constructor(
    private readonly lengths: number[],
    private readonly width: number,
  ) {}

  private push(html: string) {
    ;(this.inRest ? this.rest! : this.out).push(html)
    this.size += html.length
  }

  private get long() {
    return this.lengths[this.line] > LINE_PIECE_CHARS
  }

  private startLine() {
    if (this.inLine) return
    this.inLine = true
    this.used = 0
    this.push(`<span class="vt-code-line" data-line="${String(this.line + 1).padStart(this.width)}">`)
    if (this.long) this.push('<span class="vt-code-piece">')
    for (const tag of this.open) this.push(tag)
  }

  private closeTokens() {
    this.push('</span>'.repeat(this.open.length))
  }

  private cut(within: boolean) {
    this.parts.push({ ...(this.rest && { rest: this.rest.join('') }), html: this.out.join(''), lines: this.ended })
    this.out = []
    this.rest = within ? [] : undefined
    this.inRest = within
    this.size = 0
    this.ended = 0
  }

  private endLine(lineBreak: boolean) {
    this.startLine()
    this.closeTokens()
    if (this.long) this.push('</span>')
    if (lineBreak) this.push('\n')
    // A line begun in an earlier part is closed there already.
    if (this.inRest) this.inRest = false
    else this.push('</span>')
    this.inLine = false
    this.line++
    this.ended++
    if (this.size >= CODE_PART_CHARS) this.cut(false)
  }

  private nextPiece() {
    this.closeTokens()
    this.push('</span>')
    if (this.size >= CODE_PART_CHARS) {
      if (!this.inRest) this.push('</span>')
      this.cut(true)
    }
    this.push('<span class="vt-code-piece">')
    for (const tag of this.open) this.push(tag)
    this.used = 0
  }

  private chars(value: string) {
    if (!value) return
    this.startLine()
    if (!this.long) {
      this.push(escape(value))
      return
    }
    for (let start = 0; start < value.length; ) {
      if (this.used === LINE_PIECE_CHARS) this.nextPiece()
      const take = Math.min(value.length - start, LINE_PIECE_CHARS - this.used)
      this.push(escape(value.slice(start, start + take)))
      this.used += take
      start += take
    }
  }

  text(value: string) {
    let start = 0
    for (let end = value.indexOf('\n'); end >= 0; end = value.indexOf('\n', start)) {
      this.chars(value.slice(start, end))
      this.endLine(true)
      start = end + 1
    }
    this.chars(value.slice(start))
  }

  element(classes: string, children: () => void) {
    const tag = `<span class="${escape(classes)}">`
    this.startLine()
    this.open.push(tag)
    this.push(tag)
    children()
    this.open.pop()
    // Ended at a line break: it was closed there, and the next line has not opened it again.
    if (this.inLine) this.push('</span>')
  }

  done(): CodePart[] {
    if (this.inLine) this.endLine(false)
    if (this.out.length > 0 || this.rest) this.cut(false)
    return this.parts
  }
}

function writeTokens(nodes: ElementContent[], w: LineWriter) {
  for (const node of nodes) {
    if (node.type === 'text') w.text(node.value)
    else if (node.type === 'element') {
      const classes = node.properties.className
      w.element(Array.isArray(classes) ? classes.map(String).join(' ') : '', () => writeTokens(node.children, w))
    }
  }
}

/**
 * A whole file as HTML parts of numbered lines (the number in `data-line`), each line a block of
 * its tokens and its line break, coloured to its last line when the language is known.
 * Undefined past `CODE_MAX_CHARS` or `CODE_MAX_LINES`.
 */
export function highlightLines(code: string, language: string): { lines: number; parts: CodePart[] } | undefined {
  if (code.length > CODE_MAX_CHARS) return undefined
  const lengths: number[] = []
  for (let start = 0; start <= code.length; ) {
    const end = code.indexOf('\n', start)
    if (end < 0) {
      if (start < code.length) lengths.push(code.length - start)
      break
    }
    lengths.push(end - start)
    if (lengths.length > CODE_MAX_LINES) return undefined
    start = end + 1
  }
  if (lengths.length > CODE_MAX_LINES) return undefined
  // Each line carries its number, right-aligned: the page's line counters would cost it time in
  // proportion to all the lines on each line added or removed.
  const w = new LineWriter(lengths, Math.max(3, String(lengths.length).length))
  const tokens = highlightCode(code, language)
  if (tokens) writeTokens(tokens, w)
  else w.text(code)
  return { lines: lengths.length, parts: w.done() }
}
