// Line diff of two versions of a file, and the formatters of the version views.

import { formatDate, formatNumber, ONE_DECIMAL } from '../../core/lib/format'

export interface LineDiffEntry {
  type: 'same' | 'added' | 'removed'
  line: string
}

/**
 * Above this many table cells (old lines × new lines) the exact diff would take
 * too long and too much memory in the view; the plain form is given instead.
 */
export const LINE_DIFF_MAX_CELLS = 100_000_000

export const splitLines = (text: string) => text.split('\n')

export function lineDiffTooLarge(oldText: string, newText: string): boolean {
  return splitLines(oldText).length * splitLines(newText).length > LINE_DIFF_MAX_CELLS
}

// Lines become small integers so the inner work compares numbers, not texts.
function toIds(oldLines: string[], newLines: string[]): [Int32Array, Int32Array] {
  const ids = new Map<string, number>()
  const idOf = (line: string) => {
    let id = ids.get(line)
    if (id === undefined) ids.set(line, (id = ids.size))
    return id
  }
  return [Int32Array.from(oldLines, idOf), Int32Array.from(newLines, idOf)]
}

function popcount(v: number): number {
  v = v - ((v >>> 1) & 0x55555555)
  v = (v & 0x33333333) + ((v >>> 2) & 0x33333333)
  return (((v + (v >>> 4)) & 0x0f0f0f0f) * 0x01010101) >>> 24
}

/**
 * Longest-common-subsequence diff, walked back from the ends: equal last lines pair at
 * once, and on a tie the new line is taken first, so within a stretch of changes the
 * removed lines come before the added ones.
 *
 * The table L of common-subsequence lengths is kept one bit per cell: in row i, the bit
 * of column j is clear where L[i][j+1] = L[i][j] + 1 (the bit-parallel LCS of Crochemore
 * et al.), so a row costs n/32 word operations and L[i][j] is a count of clear bits.
 */
export function lineDiff(oldText: string, newText: string): LineDiffEntry[] {
  const a = splitLines(oldText)
  const b = splitLines(newText)
  if (a.length * b.length > LINE_DIFF_MAX_CELLS) return plainDiff(a, b)

  // A common tail is paired first by the walk whatever the table holds, so it needs no rows.
  let m = a.length
  let n = b.length
  const tail: LineDiffEntry[] = []
  while (m > 0 && n > 0 && a[m - 1] === b[n - 1]) {
    tail.push({ type: 'same', line: a[m - 1] })
    m--
    n--
  }
  tail.reverse()

  const [x, y] = toIds(a.slice(0, m), b.slice(0, n))
  // Where each line stands in the new text, for the match mask of a row.
  const positions = new Map<number, number[]>()
  for (let j = 0; j < n; j++) {
    const list = positions.get(y[j])
    if (list) list.push(j)
    else positions.set(y[j], [j])
  }
  const W = Math.max(1, Math.ceil(n / 32))
  const rows = new Int32Array((m + 1) * W)
  rows.fill(-1, 0, W) // row 0: every bit set, L is 0 throughout
  const match = new Int32Array(W)
  for (let i = 1; i <= m; i++) {
    const hits = positions.get(x[i - 1]) ?? []
    for (const j of hits) match[j >>> 5] |= 1 << (j & 31)
    const prev = (i - 1) * W
    const row = i * W
    let carry = 0
    for (let w = 0; w < W; w++) {
      const v = rows[prev + w]
      const u = v & match[w]
      const sum = (v >>> 0) + (u >>> 0) + carry
      carry = sum > 0xffffffff ? 1 : 0
      rows[row + w] = (sum >>> 0) | (v & ~u)
    }
    for (const j of hits) match[j >>> 5] = 0
  }

  // L[r][j]: the clear bits of row r below column j.
  const L = (r: number, j: number) => {
    const base = r * W
    const full = j >>> 5
    let zeros = 0
    for (let w = 0; w < full; w++) zeros += 32 - popcount(rows[base + w])
    const rest = j & 31
    if (rest) zeros += popcount(~rows[base + full] & ((1 << rest) - 1))
    return zeros
  }
  const clear = (r: number, col: number) => ((rows[r * W + (col >>> 5)] >>> (col & 31)) & 1) ^ 1

  const out: LineDiffEntry[] = []
  let i = m
  let j = n
  // cur = L[i][j] and up = L[i-1][j], kept in step with the walk.
  let cur = i > 0 ? L(i, j) : 0
  let up = i > 0 ? L(i - 1, j) : 0
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && x[i - 1] === y[j - 1]) {
      out.push({ type: 'same', line: a[i - 1] })
      j--
      i--
      if (i > 0) {
        cur = up - clear(i, j)
        up = L(i - 1, j)
      }
    } else if (j > 0 && (i === 0 || cur - clear(i, j - 1) >= up)) {
      out.push({ type: 'added', line: b[j - 1] })
      j--
      if (i > 0) {
        cur -= clear(i, j)
        up -= clear(i - 1, j)
      }
    } else {
      out.push({ type: 'removed', line: a[i - 1] })
      i--
      if (i > 0) {
        cur = up
        up = L(i - 1, j)
      }
    }
  }
  out.reverse()
  return out.concat(tail)
}

// Beyond the cap: the shared first and last lines as they are, everything between as removed, then added.
function plainDiff(a: string[], b: string[]): LineDiffEntry[] {
  let head = 0
  while (head < a.length && head < b.length && a[head] === b[head]) head++
  let tail = 0
  while (tail < a.length - head && tail < b.length - head && a[a.length - 1 - tail] === b[b.length - 1 - tail]) tail++
  const same = (line: string): LineDiffEntry => ({ type: 'same', line })
  return [
    ...a.slice(0, head).map(same),
    ...a.slice(head, a.length - tail).map((line): LineDiffEntry => ({ type: 'removed', line })),
    ...b.slice(head, b.length - tail).map((line): LineDiffEntry => ({ type: 'added', line })),
    ...a.slice(a.length - tail).map(same),
  ]
}

/** The local date and time of a version, in the interface language. */
export function formatVersionDate(value: string): string {
  return formatDate(value, 'dateTime')
}

export function formatFileSize(bytes: number): string {
  const oneDecimal = { ...ONE_DECIMAL, useGrouping: false }
  if (bytes < 1024) return `${bytes} B`
  if (bytes < 1024 * 1024) return `${formatNumber(bytes / 1024, oneDecimal)} KB`
  return `${formatNumber(bytes / (1024 * 1024), oneDecimal)} MB`
}
