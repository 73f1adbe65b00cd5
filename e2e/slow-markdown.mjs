// Markdown texts under 100 KB on which the parser's time grows with the square of the size, and an
// ordinary SKILL.md of about 5 KB; the end-to-end tests and bench/markdown-preview share them.
export const SLOW_MARKDOWN = [
  ['quotes with lazy lines', '> a\nb\n'.repeat(16000)],
  ['emphasis and underscores', '*a_ '.repeat(24000)],
  ['underscores', 'a_ '.repeat(33000)],
  ['emphasis 4,000 deep, intraword', `${'*a_'.repeat(4000)}x${'_a*'.repeat(4000)}`],
  ['quotes behind a footnote', `[^1]: ${'>'.repeat(20000)}`],
]

const section = (i) => `## Step ${i}

Run the **checker** on the changed files, then read its report. Keep *each* fix small and
explain it in the commit message; see [the guide](https://example.com/guide#step-${i}).

- Look for \`TODO\` markers left behind
- Check that tests cover the change
  - unit tests first
  - then the end-to-end ones

\`\`\`bash
npm test -- --changed
\`\`\`

| Option | Meaning |
|--------|---------|
| \`--fix\` | apply the safe fixes |
| \`--strict\` | fail on warnings |

> Note: a failing check blocks the release.
`

export const NORMAL_SKILL = `---
name: code-review
description: Reviews a change set for correctness, style and missing tests before it is merged.
author: bench
category: development
---
# Code review

A skill that walks through a change the way a careful reviewer would.

${Array.from({ length: 9 }, (_, i) => section(i + 1)).join('\n')}`

// Texts whose cost to the page is in drawing them rather than parsing: code to highlight, many
// small blocks, a long front matter; bench/markdown-preview shows them in the skills explorer.
const fenced = (language, body) => `# T\n\n\`\`\`${language}\n${body}\n\`\`\`\n`
export const HEAVY_MARKDOWN = [
  ['```md block of 30,000 "["', fenced('md', '['.repeat(30000))],
  ['```md block of 90,000 "["', fenced('md', '['.repeat(90000))],
  ['```adoc block of 30,000 "["', fenced('adoc', '['.repeat(30000))],
  ['```adoc block of 60,000 "["', fenced('adoc', '['.repeat(60000))],
  ['"a\\n\\n" ×6,600', 'a\n\n'.repeat(6600)],
  ['```js blocks ×5,000 (100,000 chars)', '```js\nlet a=1;\n```\n\n'.repeat(5000)],
  ['front matter of 3,900 lines', `---\n${Array.from({ length: 3900 }, (_, i) => `k${i}: v`).join('\n')}\n---\n# T\n`],
]

// Quote lines that continue lazily, which the editor's own highlighting is slow on.
export const EDITOR_QUOTES = [2000, 4000, 8000, 16000].map((n) => [`"> a\\nb\\n" ×${n.toLocaleString('en-US')}`, '> a\nb\n'.repeat(n)])

// An ordinary SKILL.md of about `size` characters: sections like the one above, the first
// `codeBlocks` of them with their code block.
export function ordinarySkill(size, codeBlocks) {
  const head = NORMAL_SKILL.slice(0, NORMAL_SKILL.indexOf('## Step 1'))
  const parts = [head]
  let length = head.length
  for (let i = 1; ; i++) {
    let s = section(i)
    if (i > codeBlocks) s = s.replace(/```bash\n[^`]*```\n\n/, '')
    if (length + s.length + 1 > size) break
    parts.push(s)
    length += s.length + 1
  }
  return parts.join('\n')
}

// A source file of about `size` characters, for the file preview's highlighting.
export function sourceFile(size) {
  const parts = []
  for (let i = 0, length = 0; length < size; i++) {
    const f = `export function step${i}(items, options = {}) {\n  // Keeps the items the step is meant for.\n  const kept = items.filter((item) => item.step === ${i} && !options.skip?.includes(item.id))\n  return kept.map((item) => ({ ...item, done: true, note: \`step ${i}: \${item.name}\` }))\n}\n\n`
    parts.push(f)
    length += f.length
  }
  return parts.join('')
}
