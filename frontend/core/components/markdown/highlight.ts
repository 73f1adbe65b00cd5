// Code highlighting as a step on the HTML tree. Runs in the preview worker only: the grammars are
// large, and some texts make them slow, which then costs the worker (ended past its budget) and
// never the window.
import type { Element, ElementContent, Root as HastRoot } from 'hast'
import { refractor } from 'refractor/core'

// Past this, code is shown without highlighting at once.
export const HIGHLIGHT_MAX_CHARS = 100_000
// A file shown as code keeps its numbered lines up to these; past them it is plain text.
export const CODE_MAX_CHARS = 512 * 1024
export const CODE_MAX_LINES = 20_000
// A longer line is laid out in pieces of this many characters, each a box of its own, so the page
// can draw it a few pieces per frame.
export const LINE_PIECE_CHARS = 1000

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

const lineElement = (): Element => ({ type: 'element', tagName: 'span', properties: { className: ['vt-code-line'] }, children: [] })

function textLength(nodes: ElementContent[]): number {
  let length = 0
  const stack = [...nodes]
  while (stack.length > 0) {
    const node = stack.pop()!
    if (node.type === 'text') length += node.value.length
    else if (node.type === 'element') stack.push(...node.children)
  }
  return length
}

/**
 * Splits `content` (a line's tokens, without its line break) into pieces of `LINE_PIECE_CHARS`
 * characters; a token cut by a piece's end goes on in a copy of it.
 */
export function linePieces(content: ElementContent[]): Element[] {
  const pieces: Element[] = []
  const newPiece = (): Element => ({ type: 'element', tagName: 'span', properties: { className: ['vt-code-piece'] }, children: [] })
  let used = 0
  const open: Element[] = [newPiece()]
  const nextPiece = () => {
    pieces.push(open[0])
    open[0] = newPiece()
    used = 0
    for (let i = 1; i < open.length; i++) {
      const copy: Element = { ...open[i], children: [] }
      open[i - 1].children.push(copy)
      open[i] = copy
    }
  }
  const walk = (nodes: ElementContent[]) => {
    for (const node of nodes) {
      if (node.type === 'element') {
        const copy: Element = { ...node, children: [] }
        open[open.length - 1].children.push(copy)
        open.push(copy)
        walk(node.children)
        open.pop()
      } else if (node.type === 'text') {
        let value = node.value
        while (value.length > 0) {
          if (used >= LINE_PIECE_CHARS) nextPiece()
          const part = value.slice(0, LINE_PIECE_CHARS - used)
          open[open.length - 1].children.push({ type: 'text', value: part })
          used += part.length
          value = value.slice(part.length)
        }
      }
    }
  }
  walk(content)
  pieces.push(open[0])
  return pieces
}

/**
 * A whole file as one element per line (the line's tokens and its line break), numbered in
 * `data-line`. Lines are coloured while they stay within `nodeBudget` nodes; the lines after are
 * numbered but uncoloured. Undefined past `CODE_MAX_CHARS` or `CODE_MAX_LINES`.
 */
export function highlightLines(code: string, language: string, nodeBudget: number): Element[] | undefined {
  if (code.length > CODE_MAX_CHARS) return undefined
  let lineCount = 1
  for (let i = code.indexOf('\n'); i >= 0 && i < code.length - 1; i = code.indexOf('\n', i + 1)) lineCount++
  if (lineCount > CODE_MAX_LINES) return undefined
  const tokens = highlightCode(code, language) ?? []
  const lines: Element[] = []
  let line = lineElement()
  let nodes = 1
  // The characters of `code` placed so far.
  let offset = 0
  // The open elements of the current line, outermost first: a token that spans a line break is
  // split, each part under copies of its enclosing tokens.
  const open: Element[] = [line]
  const newLine = () => {
    line.children.push({ type: 'text', value: '\n' })
    lines.push(line)
    line = lineElement()
    nodes += 2
    open[0] = line
    for (let i = 1; i < open.length; i++) {
      const copy: Element = { ...open[i], children: [] }
      open[i - 1].children.push(copy)
      open[i] = copy
      nodes++
    }
  }
  const walk = (nodesIn: ElementContent[]): boolean => {
    for (const node of nodesIn) {
      if (nodes > nodeBudget) return false
      if (node.type === 'element') {
        const copy: Element = { ...node, children: [] }
        open[open.length - 1].children.push(copy)
        nodes++
        open.push(copy)
        if (!walk(node.children)) return false
        open.pop()
      } else if (node.type === 'text') {
        const parts = node.value.split('\n')
        parts.forEach((part, i) => {
          if (i > 0) {
            newLine()
            offset++
          }
          if (part) {
            open[open.length - 1].children.push({ type: 'text', value: part })
            nodes++
            offset += part.length
          }
        })
      }
    }
    return true
  }
  walk(tokens)
  // The rest (all of it when nothing was coloured) as lines of plain text.
  const rest = code.slice(offset).split('\n')
  rest.forEach((part, i) => {
    if (i > 0) {
      line.children.push({ type: 'text', value: '\n' })
      lines.push(line)
      line = lineElement()
    }
    if (part) line.children.push({ type: 'text', value: part })
  })
  if (line.children.length > 0) lines.push(line)
  for (const l of lines) {
    const last = l.children.at(-1)
    const content = last?.type === 'text' && last.value === '\n' ? l.children.slice(0, -1) : l.children
    if (textLength(content) > LINE_PIECE_CHARS) l.children = [...linePieces(content), ...l.children.slice(content.length)]
  }
  // Each line carries its number, right-aligned: the page's line counters would cost it time in
  // proportion to all the lines on each line added or removed.
  const width = Math.max(3, String(lines.length).length)
  lines.forEach((l, i) => (l.properties.dataLine = String(i + 1).padStart(width)))
  return lines
}
