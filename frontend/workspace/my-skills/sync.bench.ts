// Figures for the My Skills views: the line diff of a large modified file, and
// the front-end half of a 500-file status check (the host answers at once).
import { bench, describe } from 'vitest'
import { lineDiff } from './lineDiff'
import { compareSyncFiles, type SyncFile } from './syncClient'

const LINES = 5000
const oldLines = Array.from({ length: LINES }, (_, i) => `line ${i}: ${'lorem ipsum '.repeat(i % 7)}`)
const newLines = oldLines.slice()
// 200 changes spread over the file: edits, removals and insertions in turn.
for (let k = 0; k < 200; k++) {
  const at = Math.floor(((k + 0.5) * LINES) / 200)
  if (k % 3 === 0) newLines[at] = `${newLines[at]} (edited)`
  else if (k % 3 === 1) newLines[at] = '\u0000removed'
  else newLines.splice(at, 0, `inserted ${k}`)
}
const oldText = oldLines.join('\n')
const newText = newLines.filter((l) => l !== '\u0000removed').join('\n')

const hex = (i: number) => i.toString(16).padStart(64, '0')
const local: SyncFile[] = Array.from({ length: 500 }, (_, i) => ({ filepath: `part-${i % 10}\\file-${i}.md`, content: 'x'.repeat(4000), content_hash: hex(i), file_size: 4000 }))
const remote = { current_version: 3, files: local.map((f, i) => ({ filepath: f.filepath.replace('\\', '/'), content_hash: hex(i % 50 === 0 ? i + 1 : i) })) }

describe('my skills', () => {
  bench('lineDiff, 5,000 lines with 200 scattered changes', () => {
    lineDiff(oldText, newText)
  })
  bench('compareSyncFiles, 500 files', () => {
    compareSyncFiles(local, remote)
  })
})
