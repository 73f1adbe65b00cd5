import type { Element, Root } from 'hast'
import { refractor } from 'refractor/core'
import { CODE_MAX_CHARS, CODE_MAX_LINES, LINE_PIECE_CHARS } from './highlight'
import { MARKDOWN_MAX_NODES } from './limits'
import { parseCode, parseMarkdown, type ParseOutcome } from './parse'
import { answerRequest, type WorkerAnswer } from './protocol'

const treeOf = (outcome: ParseOutcome): Root => {
  if (outcome.kind !== 'tree') throw new Error(`expected a tree, got ${outcome.kind}`)
  return outcome.tree
}
const elements = (root: Root | Element, test: (e: Element) => boolean): Element[] => {
  const found: Element[] = []
  const walk = (node: Root | Element) => {
    for (const child of node.children) {
      if (child.type !== 'element') continue
      if (test(child)) found.push(child)
      walk(child)
    }
  }
  walk(root)
  return found
}
const hasClass = (name: string) => (e: Element) => Array.isArray(e.properties.className) && e.properties.className.includes(name)
const text = (node: Root | Element): string => node.children.map((c) => (c.type === 'text' ? c.value : c.type === 'element' ? text(c) : '')).join('')

describe('code highlighting in the parse worker', () => {
  it('highlights a fenced block in its language, drops its last line break, and leaves other code alone', async () => {
    const tree = treeOf(await parseMarkdown('# T\n\n```js\nconst a = "x" // note\n```\n\n```\nplain\n```\n\nsay `hi`\n', true))
    const [block] = elements(tree, (e) => e.tagName === 'code' && hasClass('language-js')(e))
    expect(text(block)).toBe('const a = "x" // note')
    const tokens = elements(block, hasClass('token')).map((e) => [(e.properties.className as string[])[1], text(e)])
    expect(tokens).toEqual(expect.arrayContaining([['keyword', 'const'], ['string', '"x"'], ['comment', '// note']]))
    expect(elements(tree, hasClass('token')).filter((e) => !block.children.includes(e))).toHaveLength(0)
  })

  it('sends the tree as it is before highlighting, so a block the highlighter is slow on can be shown plain', () => {
    // The highlighter takes many seconds on this block: the answer sent before it starts is what
    // the page shows once the worker runs out of time.
    const source = '# T\n\n```md\n' + '['.repeat(30_000) + '\n```\n'
    let early: ParseOutcome | undefined
    const stop = new Error('the worker was ended')
    expect(() =>
      parseMarkdown(source, true, (outcome) => {
        early = outcome
        throw stop
      }),
    ).toThrow(stop)
    const tree = treeOf(early!)
    const [block] = elements(tree, (e) => e.tagName === 'code')
    expect(block.children).toEqual([{ type: 'text', value: '['.repeat(30_000) }])
  })

  it.each([
    ['no code to highlight', '# T\n\ntext\n', ['parsed']],
    ['code to highlight', '```js\nlet a\n```\n', ['early', 'parsed']],
  ])('answers a text with %s', async (_, source, types) => {
    const posted: WorkerAnswer[] = []
    await answerRequest({ id: 1, text: source, gfm: true }, (answer) => posted.push(answer))
    expect(posted.map((a) => a.type)).toEqual(types)
  })

  it('highlights blocks while the tree stays within the node budget, the rest stay plain', async () => {
    const tree = treeOf(await parseMarkdown('```js\nlet a = 1, b = 2, c = 3\n```\n\n'.repeat(1500), true))
    const blocks = elements(tree, (e) => e.tagName === 'code')
    let count = 0
    const stack: (Root | Element)[] = [tree]
    while (stack.length) for (const c of stack.pop()!.children) if ((count++, c.type === 'element')) stack.push(c)
    expect(count).toBeLessThanOrEqual(MARKDOWN_MAX_NODES)
    expect(elements(blocks[0], hasClass('token')).length).toBeGreaterThan(0)
    expect(elements(blocks.at(-1)!, hasClass('token'))).toHaveLength(0)
    expect(text(blocks.at(-1)!)).toBe('let a = 1, b = 2, c = 3')
  })

  it('loads only the grammars the text names, with what they need', async () => {
    expect(refractor.registered('python')).toBe(false)
    const tree = treeOf(await parseMarkdown('```py\nimport os\n```\n\n```tsx\nconst a = <b />\n```\n', true))
    expect(elements(tree, hasClass('keyword')).map(text)).toEqual(['import', 'const'])
    // tsx brings jsx and typescript; nothing the text does not name comes along.
    expect(['python', 'tsx', 'jsx', 'typescript'].filter((l) => refractor.registered(l))).toEqual(['python', 'tsx', 'jsx', 'typescript'])
    expect(['rust', 'haskell', 'php', 'bash'].filter((l) => refractor.registered(l))).toEqual([])
    await parseCode('fn main() {}\n', 'rust')
    expect(refractor.registered('rust')).toBe(true)
  })
})

describe('a file shown as code', () => {
  it('shows an unknown language as numbered lines without tokens', async () => {
    const outcome = await parseCode('x\ny', 'nosuchlanguage')
    expect(treeOf(outcome).children.map((line) => text(line as Element))).toEqual(['x\n', 'y'])
    expect(elements(treeOf(outcome), hasClass('token'))).toHaveLength(0)
  })

  it('colours lines as far as the node budget goes, then numbers the rest uncoloured', async () => {
    const source = 'let a = [1, 2, 3];\n'.repeat(5000)
    const lines = treeOf(await parseCode(source, 'js')).children as Element[]
    expect(lines).toHaveLength(5000)
    expect(lines.map(text).join('')).toBe(source)
    expect(lines.map((l) => l.properties.dataLine)).toEqual(lines.map((_, i) => String(i + 1).padStart(4)))
    const coloured = lines.filter((l) => elements(l, hasClass('token')).length > 0).length
    expect(coloured).toBeGreaterThan(100)
    expect(coloured).toBeLessThan(5000)
    // Coloured lines first, then only uncoloured ones.
    expect(lines.slice(coloured).every((l) => elements(l, hasClass('token')).length === 0)).toBe(true)
  })

  it.each([
    ['more characters than the size bound', 'a'.repeat(CODE_MAX_CHARS + 1)],
    ['more lines than the bound', 'a\n'.repeat(CODE_MAX_LINES) + 'a'],
  ])('is plain text past the bound: %s', async (_, source) => {
    expect((await parseCode(source, 'js')).kind).toBe('plain')
  })

  it.each([
    ['uncoloured', 'a'.repeat(2500) + '\nb\n', 'text', [1000, 1000, 500]],
    ['a token cut by a piece end', `x = "${'s'.repeat(1500)}"\n`, 'python', [1000, 506]],
  ])('lays out a long line in pieces: %s', async (_, source, language, sizes) => {
    const [line] = treeOf(await parseCode(source, language)).children as Element[]
    const pieces = elements(line, hasClass('vt-code-piece'))
    expect(pieces.map((p) => text(p).length)).toEqual(sizes)
    expect(sizes.every((n) => n <= LINE_PIECE_CHARS)).toBe(true)
    expect(text(line)).toBe(source.slice(0, source.indexOf('\n') + 1))
    // The line break stays outside the pieces, which sit on one row.
    expect(line.children.at(-1)).toEqual({ type: 'text', value: '\n' })
    if (language === 'python') expect(pieces.every((p) => elements(p, hasClass('string')).length === 1)).toBe(true)
  })
})

describe('numbered lines', () => {
  // The page shows the number each line carries (counters are too slow on a long file).
  it.each([
    ['a short file, right-aligned in three columns', 'a\nb\nc\n', ['  1', '  2', '  3']],
    ['a file of 1,200 lines, as wide as its last number', 'x;\n'.repeat(1200), ['   1', '  10', ' 100', '1200']],
  ])('numbers %s', async (_, source, expected) => {
    const lines = treeOf(await parseCode(source, 'js')).children as Element[]
    const numbers = lines.map((line) => line.properties.dataLine)
    expect(numbers.filter((n) => expected.includes(String(n)))).toEqual(expected)
    expect(numbers.at(-1)).toBe(expected.at(-1))
  })
})
