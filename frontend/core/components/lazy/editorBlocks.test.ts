import { splitBlocks } from './editorBlocks'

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
