import type { Element, Root } from 'hast'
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
  it('highlights a fenced block in its language, drops its last line break, and leaves other code alone', () => {
    const tree = treeOf(parseMarkdown('# T\n\n```js\nconst a = "x" // note\n```\n\n```\nplain\n```\n\nsay `hi`\n', true))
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
  ])('answers a text with %s', (_, source, types) => {
    const posted: WorkerAnswer[] = []
    answerRequest({ id: 1, text: source, gfm: true }, (answer) => posted.push(answer))
    expect(posted.map((a) => a.type)).toEqual(types)
  })

  it('highlights blocks while the tree stays within the node budget, the rest stay plain', () => {
    const tree = treeOf(parseMarkdown('```js\nlet a = 1, b = 2, c = 3\n```\n\n'.repeat(1500), true))
    const blocks = elements(tree, (e) => e.tagName === 'code')
    let count = 0
    const stack: (Root | Element)[] = [tree]
    while (stack.length) for (const c of stack.pop()!.children) if ((count++, c.type === 'element')) stack.push(c)
    expect(count).toBeLessThanOrEqual(MARKDOWN_MAX_NODES)
    expect(elements(blocks[0], hasClass('token')).length).toBeGreaterThan(0)
    expect(elements(blocks.at(-1)!, hasClass('token'))).toHaveLength(0)
    expect(text(blocks.at(-1)!)).toBe('let a = 1, b = 2, c = 3')
  })

  it.each([
    ['an unknown language, as numbered lines', 'x\ny', 'nosuchlanguage', 'tree'],
    ['past the node budget, as plain text', 'a;\n'.repeat(MARKDOWN_MAX_NODES), 'js', 'plain'],
  ])('shows a file in %s without tokens', (_, source, language, kind) => {
    const outcome = parseCode(source, language)
    expect(outcome.kind).toBe(kind)
    if (outcome.kind === 'tree') {
      expect(outcome.tree.children.map((line) => text(line as Element))).toEqual(['x\n', 'y'])
      expect(elements(outcome.tree, hasClass('token'))).toHaveLength(0)
    }
  })
})

describe('numbered lines', () => {
  // The page shows the number each line carries (counters are too slow on a long file).
  it.each([
    ['a short file, right-aligned in three columns', 'a\nb\nc\n', ['  1', '  2', '  3']],
    ['a file of 1,200 lines, as wide as its last number', 'x;\n'.repeat(1200), ['   1', '  10', ' 100', '1200']],
  ])('numbers %s', (_, source, expected) => {
    const lines = treeOf(parseCode(source, 'js')).children as Element[]
    const numbers = lines.map((line) => line.properties.dataLine)
    expect(numbers.filter((n) => expected.includes(String(n)))).toEqual(expected)
    expect(numbers.at(-1)).toBe(expected.at(-1))
  })
})
