import { LONG_LINE_CHARS, PIECE_MAX_CHARS, splitBlocks, splitPieces } from './editorBlocks'

const cases: [string, string, string[]][] = [
  ['paragraphs, each keeping the blank lines before it', 'a\nb\n\n\nc\n\nd', ['a\nb\n', '\n\nc\n', '\nd']],
  ['a fence with blank lines inside is one block', 'a\n\n```js\nx\n\n\ny\n```\n\nb\n', ['a\n', '\n```js\nx\n\n\ny\n```\n', '\nb\n']],
  ['a longer fence closes only on its own length', '~~~~\na\n\n~~~\n\nb\n~~~~\n\nc', ['~~~~\na\n\n~~~\n\nb\n~~~~\n', '\nc']],
  ['an unclosed fence runs to the end', '```\na\n\nb\n', ['```\na\n\nb\n']],
  ['front matter with blank lines is one block', '---\na: 1\n\nb: 2\n---\n\n# T\n', ['---\na: 1\n\nb: 2\n---\n', '\n# T\n']],
  ['a rule after blank lines stays with the text above', 'a\n\n---\nb\n\nc', ['a\n\n---\nb\n', '\nc']],
  ['blank lines only', '\n\n \n', ['\n\n \n']],
  ['nothing', '', []],
]

it.each(cases)('%s', (_, text, blocks) => {
  expect(splitBlocks(text)).toEqual(blocks)
  expect(splitBlocks(text).join('')).toBe(text)
})

describe('pieces of a block', () => {
  // Lines of an ordinary block: list items and code of differing lengths.
  const lines = Array.from({ length: 1500 }, (_, i) => (i % 7 === 0 ? `- item ${i} with some words` : `  const value${i} = compute(${i % 13})`))
  const block = lines.join('\n') + '\n'

  it.each([
    ['an ordinary long block', block],
    ['lines all alike', 'x\n'.repeat(1000)],
    ['a short block', 'a\nb\n'],
    ['no newline at the end', 'a\nb'],
    ['short lines of punctuation', '<b>t</b>\n'.repeat(1000)],
    ['long lines among short ones', `${'<i>x</i>\n'.repeat(50)}${'{a:b}'.repeat(200)}\n`.repeat(20)],
  ])('%s: the pieces give the block back, each a run of whole lines, at most about 1,000 characters unless one line', (_, text) => {
    const pieces = splitPieces(text)
    expect(pieces.join('')).toBe(text)
    for (const piece of pieces.slice(0, -1)) expect(piece.endsWith('\n')).toBe(true)
    expect(Math.max(...pieces.map((p) => p.split('\n').length - 1))).toBeLessThanOrEqual(128)
    for (const piece of pieces) if (piece.indexOf('\n') < piece.length - 1) expect(piece.length).toBeLessThan(PIECE_MAX_CHARS + LONG_LINE_CHARS)
  })

  // A grammar cuts a line of punctuation into hundreds of tokens: a key in one such line drew
  // the whole block anew.
  const tags = '<a href="x"><b>t</b></a>'.repeat(40)
  it.each([
    ['long lines, each a piece of its own', `a\nb\n${tags}\n${tags}\nc\n`, ['a\nb\n', `${tags}\n`, `${tags}\n`, 'c\n']],
    ['a long last line with no newline', `a\n${tags}`, ['a\n', tags]],
  ])('%s', (_, text, pieces) => {
    expect(splitPieces(text)).toEqual(pieces)
  })

  it.each([
    ['a line added', (l: string[]) => [...l.slice(0, 10), 'a new line', ...l.slice(10)]],
    ['a line removed', (l: string[]) => [...l.slice(0, 10), ...l.slice(11)]],
    ['two lines joined', (l: string[]) => [...l.slice(0, 10), l[10] + l[11], ...l.slice(12)]],
  ])('%s near the top changes only the pieces around it: the later ones keep their text', (_, edit) => {
    const before = splitPieces(block)
    const after = splitPieces(edit(lines).join('\n') + '\n')
    expect(before.length).toBeGreaterThan(10)
    const kept = after.filter((p) => before.includes(p)).length
    expect(kept).toBeGreaterThanOrEqual(before.length - 3)
  })
})
