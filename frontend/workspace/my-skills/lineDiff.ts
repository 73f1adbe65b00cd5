// Line diff of two versions of a file, and the formatters of the version views.

export interface LineDiffEntry {
  type: 'same' | 'added' | 'removed'
  line: string
}

/**
 * Above this many table cells (old lines × new lines) the exact diff would take
 * too long and too much memory in the view; the plain form is given instead.
 */
export const LINE_DIFF_MAX_CELLS = 36_000_000

export const splitLines = (text: string) => text.split('\n')

export function lineDiffTooLarge(oldText: string, newText: string): boolean {
  return splitLines(oldText).length * splitLines(newText).length > LINE_DIFF_MAX_CELLS
}

// Lines become small integers so the table's inner loop compares numbers, not texts.
function toIds(oldLines: string[], newLines: string[]): [Int32Array, Int32Array] {
  const ids = new Map<string, number>()
  const idOf = (line: string) => {
    let id = ids.get(line)
    if (id === undefined) ids.set(line, (id = ids.size))
    return id
  }
  return [Int32Array.from(oldLines, idOf), Int32Array.from(newLines, idOf)]
}

/**
 * Longest-common-subsequence diff, walked back from the ends: equal last lines pair at
 * once, and on a tie the new line is taken first, so within a stretch of changes the
 * removed lines come before the added ones.
 */
export function lineDiff(oldText: string, newText: string): LineDiffEntry[] {
  const a = splitLines(oldText)
  const b = splitLines(newText)
  if (a.length * b.length > LINE_DIFF_MAX_CELLS) return plainDiff(a, b)

  // A common tail is paired first by the walk whatever the table holds, so it needs no cells.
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
  const w = n + 1
  const L = Math.min(m, n) < 0xffff ? new Uint16Array((m + 1) * w) : new Uint32Array((m + 1) * w)
  for (let i = 1; i <= m; i++) {
    const xi = x[i - 1]
    const row = i * w
    const up = row - w
    for (let j = 1; j <= n; j++) {
      if (xi === y[j - 1]) L[row + j] = L[up + j - 1] + 1
      else {
        const u = L[up + j]
        const l = L[row + j - 1]
        L[row + j] = u > l ? u : l
      }
    }
  }

  const out: LineDiffEntry[] = []
  let i = m
  let j = n
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && x[i - 1] === y[j - 1]) {
      out.push({ type: 'same', line: a[i - 1] })
      i--
      j--
    } else if (j > 0 && (i === 0 || L[i * w + j - 1] >= L[(i - 1) * w + j])) {
      out.push({ type: 'added', line: b[j - 1] })
      j--
    } else {
      out.push({ type: 'removed', line: a[i - 1] })
      i--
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

/** The local date and time in the web view's own locale, whatever the interface language. */
export function formatVersionDate(value: string): string {
  return new Date(value).toLocaleString(undefined, { year: 'numeric', month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' })
}

export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`
}
