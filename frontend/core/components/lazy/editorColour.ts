// The editor's colours for one block of Markdown (code in fences in its own language), as HTML
// made only of spans with token classes around the escaped text. Runs in the colouring worker.
import type { ElementContent, Root } from 'hast'
import { refractor } from 'refractor/all'

const escape = (text: string) => text.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`)

function write(nodes: ElementContent[], out: string[]) {
  for (const node of nodes) {
    if (node.type === 'text') out.push(escape(node.value))
    else if (node.type === 'element') {
      const classes = node.properties.className
      const names = Array.isArray(classes) ? classes.map(String).join(' ') : ''
      out.push(`<span class="${escape(names)}">`)
      write(node.children, out)
      out.push('</span>')
    }
  }
}

export function colourBlock(block: string): string {
  const tree: Root = refractor.highlight(block, 'markdown')
  const out: string[] = []
  write(tree.children as ElementContent[], out)
  return out.join('')
}
