// The editor's colours for one block of Markdown (code in fences in its own language), as HTML
// made only of spans with token classes around the escaped text, cut where the block's pieces end
// (spans open at a cut are closed there and opened again in the next piece). Runs in the
// colouring worker.
import type { ElementContent, Root } from 'hast'
import { refractor } from 'refractor/all'
import { splitPieces } from './editorBlocks'

const escape = (text: string) => text.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`)

class PieceWriter {
  private readonly pieces: string[] = []
  private out: string[] = []
  private readonly open: string[] = []
  private at = 0
  private next = 0

  constructor(private readonly ends: number[]) {}

  text(value: string) {
    let start = 0
    while (start < value.length) {
      const cut = this.ends[this.next] ?? Infinity
      const take = Math.min(value.length - start, cut - this.at)
      if (take > 0) this.out.push(escape(value.slice(start, start + take)))
      start += take
      this.at += take
      if (this.at === cut) this.cut()
    }
  }

  element(classes: string, children: () => void) {
    const tag = `<span class="${escape(classes)}">`
    this.open.push(tag)
    this.out.push(tag)
    children()
    this.open.pop()
    this.out.push('</span>')
  }

  private cut() {
    this.next++
    this.out.push('</span>'.repeat(this.open.length))
    this.pieces.push(this.out.join(''))
    this.out = [...this.open]
  }

  done(): string[] {
    return this.pieces
  }
}

function write(nodes: ElementContent[], w: PieceWriter) {
  for (const node of nodes) {
    if (node.type === 'text') w.text(node.value)
    else if (node.type === 'element') {
      const classes = node.properties.className
      w.element(Array.isArray(classes) ? classes.map(String).join(' ') : '', () => write(node.children, w))
    }
  }
}

/** The block's coloured HTML, one entry per piece of `splitPieces(block)`. */
export function colourBlock(block: string): string[] {
  const tree: Root = refractor.highlight(block, 'markdown')
  const ends: number[] = []
  let end = 0
  for (const piece of splitPieces(block)) ends.push((end += piece.length))
  const w = new PieceWriter(ends)
  write(tree.children as ElementContent[], w)
  return w.done()
}
