// Markdown to a sanitised HTML tree. Runs in the preview worker (and, in unit tests, inline):
// nothing here touches the page.
import type { Element, ElementContent, Root as HastRoot, RootContent as HastContent } from 'hast'
import type { Root as MdastRoot } from 'mdast'
import { urlAttributes } from 'html-url-attributes'
import remarkGfm from 'remark-gfm'
import remarkParse from 'remark-parse'
import remarkRehype from 'remark-rehype'
import { unified } from 'unified'
import { VFile } from 'vfile'
import { loadGrammars } from './grammars'
import { codeLanguage, HIGHLIGHT_MAX_CHARS, highlightBlocks, highlightLines, languageBlocks, trimCodeBlocks } from './highlight'
import type { CodePart } from './codeParts'
import { MARKDOWN_MAX_DEPTH, MARKDOWN_MAX_NODES, treeDepth } from './limits'
import { safeUrl } from './safeUrl'

/** What a parse answers: a tree to show, a file's numbered lines, or plain text (too deep, nesting-wise). */
export type ParseOutcome = { kind: 'tree'; tree: HastRoot } | { kind: 'code'; lines: number; parts: CodePart[] } | { kind: 'plain' } | { kind: 'fault' }

type AnyNode = { type: string; position?: unknown }

// The parser's tree is converted recursively: one too deep is not converted at all.
function remarkDepthCap() {
  return (tree: MdastRoot, file: VFile) => {
    if (treeDepth(tree) <= MARKDOWN_MAX_DEPTH * 2) return
    file.data.tooDeep = true
    tree.children = []
  }
}

const processors = {
  gfm: unified().use(remarkParse).use(remarkGfm).use(remarkDepthCap).use(remarkRehype, { allowDangerousHtml: true }),
  commonMark: unified().use(remarkParse).use(remarkDepthCap).use(remarkRehype, { allowDangerousHtml: true }),
}

const FENCE_LINE = /^---[ \t]*\r?$/
const KEY_VALUE = /^([A-Za-z0-9_][\w.-]*)[ \t]*:(?:[ \t]+(.*?))?[ \t]*\r?$/

/** A leading front-matter block (between a first line `---` and the next `---`) and the rest. */
export function splitFrontMatter(text: string): { lines: string[]; rest: string } | null {
  if (!text.startsWith('---')) return null
  const firstEnd = text.indexOf('\n')
  if (firstEnd < 0 || !FENCE_LINE.test(text.slice(0, firstEnd))) return null
  const lines: string[] = []
  let start = firstEnd + 1
  while (start <= text.length) {
    const end = text.indexOf('\n', start)
    const line = text.slice(start, end < 0 ? text.length : end)
    if (FENCE_LINE.test(line)) return { lines, rest: end < 0 ? '' : text.slice(end + 1) }
    lines.push(line.replace(/\r$/, ''))
    if (end < 0) break
    start = end + 1
  }
  return null
}

const el = (tagName: string, properties: Element['properties'], children: ElementContent[]): Element => ({
  type: 'element',
  tagName,
  properties,
  children,
})
const txt = (value: string): ElementContent => ({ type: 'text', value })

const unquote = (value: string) => (/^(["']).*\1$/.test(value) && value.length >= 2 ? value.slice(1, -1) : value)

// Simple "key: value" lines become a key/value table; anything else (lists, nesting) stays as
// the code it is.
function frontMatterTree(lines: string[]): Element {
  const body = lines.filter((l) => l.trim() !== '' && !/^\s*#/.test(l))
  const pairs = body.map((l) => KEY_VALUE.exec(l))
  const simple = pairs.length > 0 && pairs.every((m) => m !== null && !/^[|>[{]/.test(m[2] ?? ''))
  const content = simple
    ? el('table', {}, [
        el(
          'tbody',
          {},
          pairs.map((m) => el('tr', {}, [el('th', { scope: 'row' }, [txt(m![1])]), el('td', {}, [txt(unquote(m![2] ?? ''))])])),
        ),
      ])
    : el('pre', {}, [el('code', { className: ['language-yaml'] }, [txt(lines.join('\n') + '\n')])])
  return el('div', { dataTestid: 'front-matter' }, [content])
}

// Raw HTML is shown as the text it is; only safe addresses survive; positions are dropped (the
// tree crosses to the page and nothing there reads them).
function sanitise(tree: HastRoot): number {
  let count = 0
  const stack: (HastRoot | Element)[] = [tree]
  while (stack.length > 0) {
    const parent = stack.pop()!
    const children = parent.children as HastContent[]
    for (let i = 0; i < children.length; i++) {
      let node = children[i] as HastContent | { type: 'raw'; value: string }
      count++
      if (node.type === 'raw') {
        node = { type: 'text', value: node.value }
        children[i] = node
      }
      delete (node as AnyNode).position
      if (node.type === 'element') {
        for (const key of Object.keys(urlAttributes)) {
          const tags = urlAttributes[key]
          if (Object.hasOwn(node.properties, key) && (tags === null || tags.includes(node.tagName))) {
            node.properties[key] = safeUrl(String(node.properties[key] ?? ''), key)
          }
        }
        stack.push(node)
      }
    }
  }
  return count
}

/**
 * The tree of `text`, its fenced code highlighted. Highlighting can be slow on some code, so a
 * tree with code to highlight goes to `early` first, as it is before highlighting: what is shown
 * when the highlighting runs out of time.
 */
export function parseMarkdown(text: string, gfm: boolean, early?: (outcome: ParseOutcome) => void): ParseOutcome | Promise<ParseOutcome> {
  const front = gfm ? splitFrontMatter(text) : null
  const processor = gfm ? processors.gfm : processors.commonMark
  const file = new VFile(front ? front.rest : text)
  const tree = processor.runSync(processor.parse(file), file) as HastRoot
  if (file.data.tooDeep) return { kind: 'plain' }
  if (front) tree.children.unshift(frontMatterTree(front.lines), { type: 'text', value: '\n' })
  const nodes = sanitise(tree)
  if (nodes > MARKDOWN_MAX_NODES) return { kind: 'fault' }
  const blocks = languageBlocks(tree)
  trimCodeBlocks(blocks)
  if (blocks.length > 0) {
    early?.({ kind: 'tree', tree })
    const highlight = (): ParseOutcome => {
      highlightBlocks(blocks, nodes, MARKDOWN_MAX_NODES)
      return { kind: 'tree', tree }
    }
    return loadGrammars(blocks.map(codeLanguage))?.then(highlight) ?? highlight()
  }
  return { kind: 'tree', tree }
}

/**
 * A file's text as numbered lines, highlighted in `language` when it is known; plain past the
 * size bound. The page draws the lines a part at a time, so their number does not bound the colours.
 */
export function parseCode(text: string, language: string): ParseOutcome | Promise<ParseOutcome> {
  const lines = (): ParseOutcome => {
    const found = highlightLines(text, language)
    return found ? { kind: 'code', ...found } : { kind: 'plain' }
  }
  // Past the size bound nothing is highlighted: no grammar to load.
  const loading = text.length <= HIGHLIGHT_MAX_CHARS ? loadGrammars([language]) : undefined
  return loading?.then(lines) ?? lines()
}
