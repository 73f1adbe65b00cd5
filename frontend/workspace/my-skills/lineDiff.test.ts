import i18n from '@core/i18n'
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

// The table filled and walked cell by cell, as the comparison is defined.
function referenceDiff(oldText: string, newText: string): LineDiffEntry[] {
  const a = oldText.split('\n')
  const b = newText.split('\n')
  const L = Array.from({ length: a.length + 1 }, () => new Array<number>(b.length + 1).fill(0))
  for (let i = 1; i <= a.length; i++)
    for (let j = 1; j <= b.length; j++) L[i][j] = a[i - 1] === b[j - 1] ? L[i - 1][j - 1] + 1 : Math.max(L[i - 1][j], L[i][j - 1])
  const out: LineDiffEntry[] = []
  let i = a.length
  let j = b.length
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && a[i - 1] === b[j - 1]) out.unshift(S(a[--i])), j--
    else if (j > 0 && (i === 0 || L[i][j - 1] >= L[i - 1][j])) out.unshift(A(b[--j]))
    else out.unshift(R(a[--i]))
  }
  return out
}

test('agrees with the cell-by-cell table on random texts, across word boundaries', () => {
  let seed = 7
  const rand = (k: number) => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) % k)
  for (let round = 0; round < 300; round++) {
    const alphabet = 2 + rand(5)
    const text = (len: number) => Array.from({ length: len }, () => 'abcdefg'[rand(alphabet)]).join('\n')
    const oldText = text(rand(round < 250 ? 12 : 90))
    const newText = text(rand(round < 250 ? 12 : 90))
    expect(lineDiff(oldText, newText), `${JSON.stringify(oldText)} → ${JSON.stringify(newText)}`).toEqual(referenceDiff(oldText, newText))
  }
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

test('formatVersionDate follows the interface language and keeps invalid dates visible', async () => {
  const value = '2025-01-05T15:07:00'
  expect(formatVersionDate(value)).toBe('Jan 5, 2025, 03:07 PM')
  await i18n.changeLanguage('zh')
  try {
    expect(formatVersionDate(value)).toBe('2025年1月5日 15:07')
  } finally {
    await i18n.changeLanguage('en')
  }
  expect(formatVersionDate('not a date')).toBe('not a date')
})
