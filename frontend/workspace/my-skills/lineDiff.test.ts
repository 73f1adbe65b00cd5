import { formatFileSize, formatVersionDate, LINE_DIFF_MAX_CELLS, lineDiff, lineDiffTooLarge, type LineDiffEntry } from './lineDiff'

const S = (line: string): LineDiffEntry => ({ type: 'same', line })
const A = (line: string): LineDiffEntry => ({ type: 'added', line })
const R = (line: string): LineDiffEntry => ({ type: 'removed', line })

test.each<[string, string, string, LineDiffEntry[]]>([
  ['equal texts', 'a\nb', 'a\nb', [S('a'), S('b')]],
  ['two empty texts', '', '', [S('')]],
  ['a line feed added at the end', 'a', 'a\n', [S('a'), A('')]],
  ['one line each', 'x', 'y', [R('x'), A('y')]],
  ['the last equal line is the one paired', 'a\nb\na', 'a', [R('a'), R('b'), S('a')]],
  ['swapped lines', 'a\nb', 'b\na', [R('a'), S('b'), A('a')]],
  ['removed before added in each stretch', 'p\na\nq', 'r\na\ns', [R('p'), A('r'), S('a'), R('q'), A('s')]],
  ['carriage returns count', 'a\r\nb\r\nc', 'a\nb\nc', [R('a\r'), R('b\r'), A('a'), A('b'), S('c')]],
  ['an added line before an equal first line', 'a', 'a\na', [A('a'), S('a')]],
  ['case and spaces count', 'Tab\there', 'tab\there ', [R('Tab\there'), A('tab\there ')]],
])('%s', (_, oldText, newText, expected) => {
  expect(lineDiff(oldText, newText)).toEqual(expected)
})

test('every old and new line appears once', () => {
  const oldText = Array.from({ length: 300 }, (_, i) => `line ${i % 37}`).join('\n')
  const newText = Array.from({ length: 280 }, (_, i) => `line ${(i * 7) % 41}`).join('\n')
  const d = lineDiff(oldText, newText)
  expect(d.filter((e) => e.type !== 'added').map((e) => e.line)).toEqual(oldText.split('\n'))
  expect(d.filter((e) => e.type !== 'removed').map((e) => e.line)).toEqual(newText.split('\n'))
})

test('beyond the cap the shared ends stay and the middle is shown whole, removed then added', () => {
  const n = Math.ceil(Math.sqrt(LINE_DIFF_MAX_CELLS)) + 1
  const middleOld = Array.from({ length: n }, (_, i) => `old ${i}`)
  const middleNew = Array.from({ length: n }, (_, i) => `new ${i}`)
  const oldText = ['head', ...middleOld, 'tail'].join('\n')
  const newText = ['head', ...middleNew, 'tail'].join('\n')
  expect(lineDiffTooLarge(oldText, newText)).toBe(true)
  expect(lineDiffTooLarge('a\nb', 'c')).toBe(false)
  const d = lineDiff(oldText, newText)
  expect(d.length).toBe(2 * n + 2)
  expect(d[0]).toEqual(S('head'))
  expect(d[1]).toEqual(R('old 0'))
  expect(d[n + 1]).toEqual(A('new 0'))
  expect(d.at(-1)).toEqual(S('tail'))
})

test.each([
  [0, '0 B'],
  [1023, '1023 B'],
  [1024, '1.0 KB'],
  [1280, '1.3 KB'],
  [1_048_575, '1024.0 KB'],
  [1_048_576, '1.0 MB'],
  [5_368_709_120, '5120.0 MB'],
])('formatFileSize(%d) is %s', (bytes, text) => {
  expect(formatFileSize(bytes)).toBe(text)
})

test('formatVersionDate uses the locale of the web view and keeps invalid dates visible', () => {
  const value = '2025-01-05T15:07:00'
  expect(formatVersionDate(value)).toBe(
    new Date(value).toLocaleString(undefined, { year: 'numeric', month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' }),
  )
  expect(formatVersionDate('not a date')).toBe('Invalid Date')
})
