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
