import type { Element, Root } from 'hast'
import { refractor } from 'refractor/core'
import { appendCodePart } from './codeParts'
import { CODE_MAX_CHARS, CODE_MAX_LINES, CODE_PART_CHARS, LINE_PIECE_CHARS } from './highlight'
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

// The lines as the page puts them in, part after part.
const linesOf = (outcome: ParseOutcome): HTMLElement[] => {
  if (outcome.kind !== 'code') throw new Error(`expected code, got ${outcome.kind}`)
  const code = document.createElement('code')
  for (const part of outcome.parts) appendCodePart(code, part)
  expect([...code.children].every((line) => line.classList.contains('vt-code-line'))).toBe(true)
  expect(code.children).toHaveLength(outcome.lines)
  return [...code.children] as HTMLElement[]
}
const tokens = (line: globalThis.Element, kind = '') => [...line.querySelectorAll(`.token${kind}`)].map((t) => t.textContent)

describe('a file shown as code', () => {
  it('shows an unknown language as numbered lines without tokens', async () => {
    const lines = linesOf(await parseCode('x\ny', 'nosuchlanguage'))
    expect(lines.map((line) => line.textContent)).toEqual(['x\n', 'y'])
    expect(lines.flatMap((line) => tokens(line))).toEqual([])
  })

  it.each([
    ['short lines', 'let a = [1, 2, 3];\n'.repeat(600), 'js'],
    ['a JSON file', JSON.stringify({ items: Array.from({ length: 150 }, (_, i) => ({ id: i, name: `n${i}` })) }, null, 2) + '\n', 'json'],
  ])('colours every line to the last, in parts of bounded size: %s', async (_, source, language) => {
    const outcome = await parseCode(source, language)
    const lines = linesOf(outcome)
    expect(lines.map((l) => l.textContent).join('')).toBe(source)
    expect(lines.filter((l) => l.textContent!.trim() !== '' && tokens(l).length === 0)).toEqual([])
    expect(tokens(lines.at(-1)!)).not.toEqual([])
    if (outcome.kind === 'code') expect(outcome.parts.every((p) => p.html.length < CODE_PART_CHARS + 1000)).toBe(true)
  })

  it('keeps a token across many lines and the parts\' ends, coloured on each of its lines', async () => {
    const body = 'words in a string\n'.repeat(1500)
    const lines = linesOf(await parseCode(`x = """\n${body}"""\ny = 1\n`, 'python'))
    expect(lines.slice(1, -2).every((l) => tokens(l, '.string').join('') === 'words in a string')).toBe(true)
    expect(tokens(lines.at(-1)!, '.number')).toEqual(['1'])
    expect(lines.at(-1)!.dataset.line).toBe('1503')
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
    ['a line longer than a part', `x = "${'<&'.repeat(20_000)}"\nz = 2\n`, 'python', [...Array(40).fill(1000), 6]],
  ])('lays out a long line in pieces: %s', async (_, source, language, sizes) => {
    const [line, ...others] = linesOf(await parseCode(source, language))
    const pieces = [...line.querySelectorAll('.vt-code-piece')]
    expect(pieces.map((p) => p.textContent!.length)).toEqual(sizes)
    expect(sizes.every((n) => n <= LINE_PIECE_CHARS)).toBe(true)
    expect(line.textContent).toBe(source.slice(0, source.indexOf('\n') + 1))
    // The line break stays outside the pieces, which sit on one row.
    expect(line.lastChild).toEqual(expect.objectContaining({ nodeType: Node.TEXT_NODE, textContent: '\n' }))
    expect(pieces.every((p) => p.parentElement === line)).toBe(true)
    if (language === 'python') expect(pieces.every((p) => tokens(p, '.string').length === 1)).toBe(true)
    expect(others.map((l) => [l.dataset.line, l.textContent])).toEqual(source.split('\n').slice(1, -1).map((t, i) => [String(i + 2).padStart(3), t + '\n']))
  })
})

describe('numbered lines', () => {
  // The page shows the number each line carries (counters are too slow on a long file).
  it.each([
    ['a short file, right-aligned in three columns', 'a\nb\nc\n', ['  1', '  2', '  3']],
    ['a file of 1,200 lines, as wide as its last number', 'x;\n'.repeat(1200), ['   1', '  10', ' 100', '1200']],
  ])('numbers %s', async (_, source, expected) => {
    const numbers = linesOf(await parseCode(source, 'js')).map((line) => line.dataset.line)
    expect(numbers.filter((n) => expected.includes(String(n)))).toEqual(expected)
    expect(numbers.at(-1)).toBe(expected.at(-1))
  })
})
