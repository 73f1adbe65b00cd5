// Readies the previews while the app is idle after start-up: the parse worker starts and parses a
// small text in the shapes skills are written in, so the first preview of a session waits neither
// for the worker's script nor for the grammars most code blocks name, and its code has run once.
import { markdownRunner } from './runner'

const fence = (language: string, code: string) => `\`\`\`${language}\n${code}\n\`\`\`\n`

/** Front matter, the common Markdown shapes, and a block in each of the commonest languages. */
export const WARM_SAMPLE = [
  '---\nname: sample\ndescription: A sample.\n---\n# Sample\n',
  'Some **strong**, *emphasised* and `inline` text with [a link](https://example.com).\n',
  '- a list\n  - nested\n\n1. numbered\n\n> a quote\n\n| a | b |\n|---|---|\n| 1 | 2 |\n',
  fence('bash', 'npm test -- --changed 2>&1 | grep "fail"'),
  fence('python', 'def main(paths):\n    """Sample."""\n    return [p for p in paths if p.endswith(".py")]'),
  fence('js', 'const a = { b: [1, "c"] }\nconsole.log(`${a.b.length}`)'),
  fence('ts', 'export function f(x: number): string {\n  return String(x)\n}'),
  fence('json', '{ "a": [1, true, null] }'),
  fence('yaml', 'a:\n  - b: 1'),
].join('\n')

export const PREVIEWS_WARM_MARK = 'vantorel:previews-warm'

export function warmPreviews() {
  // The mark tells when the worker had its grammars in, for whoever times the previews.
  markdownRunner().warm(WARM_SAMPLE, () => performance.mark(PREVIEWS_WARM_MARK))
}
