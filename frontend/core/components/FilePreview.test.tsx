import { act, render, screen } from '@testing-library/react'
import { PARSE_BUDGET_MS, setMarkdownWorkerFactory, type WorkerLike } from './markdown/runner'
import type { ParseRequest } from './markdown/protocol'
import { InlineMarkdownWorker } from '../../test/inlineMarkdownWorker'
import type { Components } from 'react-markdown'
import i18n from '../i18n'
import { FilePreview, SafeMarkdown, blockNesting, inlineNesting, isMarkdownFile, languageForFile, markdownTooComplex, plainPieces } from './FilePreview'

describe('file kinds', () => {
  it.each([
    ['SKILL.md', true],
    ['skill.md', true],
    ['docs/GUIDE.MDX', true],
    ['.cursorrules', true],
    ['rules/x.mdc', true],
    ['main.py', false],
    ['Dockerfile', false],
  ])('%s renders as Markdown: %s', (name, markdown) => {
    expect(isMarkdownFile(name)).toBe(markdown)
  })

  it.each([
    ['Dockerfile', 'dockerfile'],
    ['DOCKERFILE', 'dockerfile'],
    ['makefile', 'makefile'],
    ['MakeFile', 'makefile'],
    ['src/Dockerfile', 'text'],
    ['build/Makefile', 'text'],
    ['rules.mk', 'text'],
    ['setup.PS1', 'powershell'],
    ['x.tar.gz', 'text'],
    ['a.tsx', 'tsx'],
    ['a.h', 'c'],
    ['run.zsh', 'bash'],
    ['b.yml', 'yaml'],
    ['.cursorrules', 'markdown'],
    ['noext', 'text'],
    ['weird.constructor', 'text'],
  ])('%s highlights as %s', (name, language) => {
    expect(languageForFile(name)).toBe(language)
  })
})

describe('FilePreview', () => {
  it('shows a note for empty content, but shows a single space', () => {
    const { rerender, container } = render(<FilePreview filename="a.py" content="" />)
    expect(screen.getByText('No content available')).toBeInTheDocument()
    rerender(<FilePreview filename="a.py" content=" " />)
    expect(screen.queryByText('No content available')).toBeNull()
    expect(container.querySelector('.max-h-\\[50vh\\]')).not.toBeNull()
  })

  it('says so in Chinese too', async () => {
    await i18n.changeLanguage('zh')
    try {
      render(<FilePreview filename="a.py" content="" />)
      expect(screen.getByText('暂无内容')).toBeInTheDocument()
    } finally {
      await i18n.changeLanguage('en')
    }
  })

  it('renders front matter as a key/value table, the rest as Markdown, and raw HTML as text', () => {
    const { container } = render(
      <FilePreview filename="SKILL.md" content={'---\nname: x\ndescription: "y: z"\n---\n\n<b>bold?</b>\n\n| a | b |\n|---|---|'} />,
    )
    const front = screen.getByTestId('front-matter')
    expect([...front.querySelectorAll('tr')].map((tr) => [...tr.children].map((c) => [c.tagName, c.textContent]))).toEqual([
      [['TH', 'name'], ['TD', 'x']],
      [['TH', 'description'], ['TD', 'y: z']],
    ])
    expect(front.querySelector('th')).toHaveAttribute('scope', 'row')
    expect(container.querySelector('hr, h2')).toBeNull()
    expect(container.querySelector('b')).toBeNull()
    expect(screen.getByText('<b>bold?</b>')).toBeInTheDocument()
    expect(container.querySelectorAll('thead th')).toHaveLength(2)
  })

  it.each([
    ['nested values stay as code', '---\nname: kit\ntags:\n  - a\n---\n# Title', 'pre', 'name: kit\ntags:\n  - a'],
    ['Windows line ends', '---\r\nname: kit\r\n---\r\n# Title', 'td', 'kit'],
    ['an empty block', '---\n---\n# Title', 'pre', ''],
  ])('front matter: %s', async (_name, source, tag, text) => {
    render(<SafeMarkdown>{source}</SafeMarkdown>)
    // A block of code waits for its grammar.
    expect((await screen.findByTestId('front-matter')).querySelector(tag)?.textContent?.trim()).toBe(text)
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Title')
  })

  it.each([
    ['no closing line', '---\nname: kit\n\ntext'],
    ['not at the start', 'intro\n\n---\nname: kit\n---'],
  ])('front matter: %s is ordinary Markdown', (_name, source) => {
    const { container } = render(<SafeMarkdown>{source}</SafeMarkdown>)
    expect(screen.queryByTestId('front-matter')).toBeNull()
    expect(container.querySelector('hr, h2')).not.toBeNull()
  })

  it('leaves front matter to plain CommonMark views', () => {
    const { container } = render(<SafeMarkdown gfm={false}>{'---\nname: x\n---\nbody'}</SafeMarkdown>)
    expect(screen.queryByTestId('front-matter')).toBeNull()
    expect(container.querySelector('hr')).not.toBeNull()
  })

  it('opens links in a new window and empties unsafe addresses', () => {
    render(<FilePreview filename="a.md" content={'[ok](https://x.test/a) [bad](file:///etc/passwd) [js](javascript:alert(1))'} />)
    const ok = screen.getByRole('link', { name: 'ok' })
    expect(ok).toHaveAttribute('href', 'https://x.test/a')
    expect(ok).toHaveAttribute('target', '_blank')
    expect(ok).toHaveAttribute('rel', 'noopener noreferrer')
    expect(screen.getByText('bad').getAttribute('href') ?? '').toBe('')
    expect(screen.getByText('js').getAttribute('href') ?? '').toBe('')
  })

  // The highlighter loads lazily; a busy machine takes a while for that first import.
  it('highlights a fenced block by the letters of its info string; without one it uses the inline style', async () => {
    const { container } = render(
      <FilePreview filename="a.md" content={'```c++\nint x;\n```\n\n```\nplain\n```\n\nsay `hi`'} />,
    )
    expect(await screen.findByText('plain')).toHaveClass('bg-secondary', 'font-mono')
    expect(screen.getByText('hi')).toHaveClass('px-1.5')
    await vi.waitFor(() => expect(container.querySelector('.vt-code-block code .token.keyword')?.textContent).toBe('int'))
    // One trailing line break is dropped.
    expect(container.querySelector('.vt-code-block code')?.textContent).toBe('int x;')
  })

  // A block that scrolls sideways takes the focus for the keys to scroll it; in a file preview the box
  // scrolls instead, and its blocks stay out of the tab order.
  it.each([
    ['alone', <SafeMarkdown key="m">{'```js\nlet a = 1\n```\n\n```\nplain\nlines\n```\n'}</SafeMarkdown>, { tabIndex: 0, role: 'region', name: 'js code block' }],
    ['in a file preview', <FilePreview key="f" filename="a.md" content={'```js\nlet a = 1\n```\n'} />, { tabIndex: -1, role: null, name: null }],
  ])('a highlighted block %s', async (_, view, expected) => {
    const { container } = render(view)
    await vi.waitFor(() => expect(container.querySelector('.vt-code-block .token.keyword')).not.toBeNull())
    const block = container.querySelector<HTMLElement>('.vt-code-block')!
    expect({ tabIndex: block.tabIndex, role: block.getAttribute('role'), name: block.getAttribute('aria-label') }).toEqual(expected)
  })

  it('shows source as numbered lines highlighted in the file language', async () => {
    const { container } = render(<FilePreview filename="tool.py" content={'import os\nx = """a\nb"""\n'} />)
    await vi.waitFor(() => expect(container.querySelector('[data-testid=code-file][aria-busy=false]')).not.toBeNull())
    const lines = [...container.querySelectorAll('code.language-python > .vt-code-line')]
    expect(lines.map((l) => l.textContent)).toEqual(['import os\n', 'x = """a\n', 'b"""\n'])
    expect(lines[0].querySelector('.token.keyword')?.textContent).toBe('import')
    // A string across a line break is split, each part keeping its token's class.
    expect(lines.slice(1).map((l) => l.querySelector('.token.string')?.textContent)).toEqual(['"""a', 'b"""'])
  })

  it('shows a language the highlighter does not know without highlighting, on the dark code area', async () => {
    const { container } = render(<FilePreview filename="notes.txt" content={'just text\nmore\n'} />)
    await vi.waitFor(() => expect(container.querySelector('[data-testid=code-file][aria-busy=false]')).not.toBeNull())
    expect(container.querySelector('.token')).toBeNull()
    expect(container.querySelector('.vt-code-block')?.textContent).toContain('just text')
  })

  it('colours a long file to its last line, drawn over several frames, and shows one past the size bound plain with the note', async () => {
    const { container, rerender } = render(<FilePreview filename="big.js" content={'a;\n'.repeat(6000)} />)
    await vi.waitFor(() => expect(container.querySelector('[data-testid=code-file]')).not.toBeNull())
    // The first frame draws the top; the lines below keep their room until they are drawn.
    const first = container.querySelectorAll('.vt-code-line').length
    expect(first).toBeGreaterThan(0)
    expect(first).toBeLessThan(6000)
    await vi.waitFor(() => expect(container.querySelector('[data-testid=code-file][aria-busy=false]')).not.toBeNull(), { timeout: 20_000 })
    const lines = container.querySelectorAll('code.language-javascript > .vt-code-line')
    expect([lines[0].getAttribute('data-line'), lines[5999].getAttribute('data-line')]).toEqual(['   1', '6000'])
    expect([lines[0], lines[5999]].map((l) => l.querySelector('.token.punctuation')?.textContent)).toEqual([';', ';'])
    rerender(<FilePreview filename="big.js" content={'a;'.repeat(300_000)} />)
    await vi.waitFor(() => expect(screen.getByTestId('markdown-plain')).toHaveTextContent('This preview could not be shown as formatted text'))
    expect(container.querySelector('.vt-code-line')).toBeNull()
  })

  it.each([
    ['SKILL.md', '# T\n'],
    ['tool.py', 'x = 1\n'],
  ])('lets the keys scroll the box of %s: it takes the focus and is named by the file', (filename, content) => {
    render(<FilePreview filename={filename} content={content} />)
    const box = screen.getByRole('region', { name: filename })
    expect(box).toHaveAttribute('tabindex', '0')
    expect(box).toHaveClass('overflow-auto')
  })
})

describe('SafeMarkdown', () => {
  it('shows a large text a slice at a time, busy until the last slice is in', async () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] })
    try {
      const { container } = render(<SafeMarkdown>{'a\n\n'.repeat(6600)}</SafeMarkdown>)
      await vi.waitFor(() => expect(container.querySelector('[data-testid=markdown]')).not.toBeNull())
      expect(container.querySelector('[data-testid=markdown]')).toHaveAttribute('aria-busy', 'true')
      expect(container.querySelectorAll('p').length).toBeLessThan(1000)
      for (let i = 0; i < 300 && container.querySelectorAll('p').length < 6600; i++) await act(async () => vi.advanceTimersToNextFrame())
      expect(container.querySelectorAll('p')).toHaveLength(6600)
      await act(async () => vi.advanceTimersToNextFrame())
      expect(container.querySelector('[data-testid=markdown]')).toHaveAttribute('aria-busy', 'false')
    } finally {
      vi.useRealTimers()
    }
  })

  it.each([
    ['<img src=x onerror="window.__hit=1">', 'img'],
    ['<script>window.__hit=1</script>', 'script'],
    ['<iframe src="https://example.com"></iframe>', 'iframe'],
  ])('never renders raw HTML %s', (source, tag) => {
    const { container } = render(<SafeMarkdown>{`before\n\n${source}\n\nafter`}</SafeMarkdown>)
    expect(container.querySelector(tag)).toBeNull()
    expect(container.textContent).toContain('after')
  })

  it.each([
    ['[x](javascript:alert(1))', null],
    ['[x](vbscript:msgbox)', null],
    ['[x](file:///etc/passwd)', null],
    ['[x](https://example.com/a)', 'https://example.com/a'],
    ['[x](mailto:a@example.com)', 'mailto:a@example.com'],
  ])('keeps only web and mail links: %s', (source, href) => {
    const { container } = render(<SafeMarkdown>{source}</SafeMarkdown>)
    const link = container.querySelector('a')
    expect(link?.getAttribute('href') || null).toBe(href)
  })
})

describe('SafeMarkdown, GitHub-flavoured', () => {
  const gfm = [
    '| tool | state |',
    '|:-----|------:|',
    '| <script>window.__hit=1</script> | [run](javascript:alert(1)) |',
    '',
    '~~gone~~ and ~kept~',
    '',
    '- [x] done',
    '- [ ] open',
    '',
    'See www.example.com/docs, https://example.com/a and a@example.com; javascript:alert(1) stays text.',
  ].join('\n')

  it('renders tables, strikethrough, task lists and bare links', () => {
    const { container } = render(<SafeMarkdown>{gfm}</SafeMarkdown>)
    expect([...container.querySelectorAll('th')].map((th) => th.textContent)).toEqual(['tool', 'state'])
    expect(container.querySelector('th')).toHaveStyle({ textAlign: 'left' })
    expect([...container.querySelectorAll('del')].map((d) => d.textContent)).toEqual(['gone', 'kept'])
    const boxes = [...container.querySelectorAll<HTMLInputElement>('input[type=checkbox]')]
    expect(boxes.map((b) => [b.checked, b.disabled])).toEqual([[true, true], [false, true]])
    expect([...container.querySelectorAll('a')].map((a) => a.getAttribute('href'))).toEqual([
      '',
      'http://www.example.com/docs',
      'https://example.com/a',
      'mailto:a@example.com',
    ])
  })

  it('keeps raw HTML and script addresses inert inside them', () => {
    const { container } = render(<SafeMarkdown>{gfm}</SafeMarkdown>)
    expect(container.querySelector('script')).toBeNull()
    expect(container.querySelector('td')).toHaveTextContent('<script>window.__hit=1</script>')
    expect(screen.getByText('run').getAttribute('href') ?? '').toBe('')
    expect(container.textContent).toContain('javascript:alert(1) stays text')
  })
})

describe('SafeMarkdown, hostile sizes', () => {
  it.each([
    ['20,000 nested quotes', `${'>'.repeat(20000)} deep`],
    ['quotes and lists nested on one line', `${'> - '.repeat(5000)}deep`],
    ['a list nested by indentation', Array.from({ length: 60 }, (_, i) => `${'  '.repeat(i)}- level ${i}`).join('\n')],
    ['more text than a preview takes', `# big\n\n${'word '.repeat(20001)}`],
  ])('shows %s as plain text with the note, without throwing', (_name, source) => {
    const { container } = render(<SafeMarkdown>{source}</SafeMarkdown>)
    const plain = screen.getByTestId('markdown-plain')
    expect(plain).toHaveTextContent('This preview could not be shown as formatted text')
    expect(plain.querySelector('[data-testid=markdown-plain-text]')?.textContent).toBe(source)
    expect(container.querySelector('blockquote, h1, li')).toBeNull()
  })

  it.each([
    ['emphasis', `${'*a '.repeat(16000)}x${' b*'.repeat(16000)}`],
    ['strikethrough', `${'~~a '.repeat(4000)}x${' b~~'.repeat(4000)}`],
    ['link labels', `${'[a '.repeat(4000)}x${'](u)'.repeat(4000)}`],
  ])('shows %s nested past the limit as plain text', (_name, source) => {
    const { container } = render(<SafeMarkdown>{source}</SafeMarkdown>)
    expect(container.querySelector('em, del, a')).toBeNull()
    expect(container.querySelector('[data-testid=markdown-plain-text]')?.textContent).toBe(source)
  })

  it.each([
    ['*a **b** c* and snake_case_name', 2],
    ['*a *b *c x* y* z*', 3],
    ['a * b * c, 2 * 3', 0],
    ['[[a]] [b]', 2],
    ['`*a *b *c` \\*d', 0],
    ['```\n*a *b *c\n```\n*x', 1],
    ['*a *b\n\n*c', 2],
  ])('counts the inline nesting of %j as %i', (source, depth) => {
    expect(inlineNesting(source)).toBe(depth)
  })

  it('still formats ordinary nesting', () => {
    const { container } = render(<SafeMarkdown>{'> > quoted\n\n- a\n  - b\n    - c'}</SafeMarkdown>)
    expect(container.querySelectorAll('blockquote')).toHaveLength(2)
    expect(container.querySelectorAll('ul')).toHaveLength(3)
    expect(screen.queryByTestId('markdown-plain')).toBeNull()
  })

  it.each([
    ['plain line', 0],
    ['> > quote', 2],
    ['>>> tight', 3],
    ['- > 1. mixed', 3],
    ['      - indented item', 4],
    ['      indented code', 0],
    ['-not a list', 0],
    ['12345678901. too many digits', 0],
    ['>   - b', 3],
    ['first\n> > > third line', 3],
  ])('counts the block nesting of %j as %i', (source, depth) => {
    expect(blockNesting(source)).toBe(depth)
  })

  it.each([
    ['a short text', 'one\ntwo', ['one\ntwo']],
    ['lines, cut after a line end', 'abc\n'.repeat(2000), ['abc\n'.repeat(1024), 'abc\n'.repeat(976)]],
    ['one long line, cut anywhere', 'x'.repeat(5000), ['x'.repeat(4096), 'x'.repeat(904)]],
  ])('draws %s in pieces that make up the text', (_name, text, pieces) => {
    expect(plainPieces(text)).toEqual(pieces)
  })

  it('shows a note and the plain text when rendering fails, and logs the fault', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const broken: Components = {
      h2: () => {
        throw new Error('renderer broke')
      },
    }
    render(
      <div>
        <SafeMarkdown components={broken}>{'## title\n\nbody'}</SafeMarkdown>
        <p>sibling</p>
      </div>,
    )
    expect(screen.getByTestId('markdown-plain')).toHaveTextContent('This preview could not be shown as formatted text')
    expect(screen.getByTestId('markdown-plain').querySelector('[data-testid=markdown-plain-text]')?.textContent).toBe('## title\n\nbody')
    expect(screen.getByText('sibling')).toBeInTheDocument()
    expect(error).toHaveBeenCalledWith('[ErrorBoundary] markdown failed:', expect.any(Error), expect.any(String))
    error.mockRestore()
  })
})

// Texts under the size limit that the nesting estimates miss, and on which the parser takes time
// growing with the square of the size (tens of seconds to minutes, and gigabytes).
const slowTexts: [string, string][] = [
  ['quotes with lazy lines', '> a\nb\n'.repeat(16000)],
  ['emphasis and underscores', '*a_ '.repeat(24000)],
  ['underscores', 'a_ '.repeat(33000)],
  ['emphasis nested 4,000 deep with intraword underscores', `${'*a_'.repeat(4000)}x${'_a*'.repeat(4000)}`],
  ['quotes behind a footnote', `[^1]: ${'>'.repeat(20000)}`],
]

describe('SafeMarkdown, texts slow to parse', () => {
  // A worker busy with a parse that does not end: it starts, takes the text, and never answers.
  class BusyWorker implements WorkerLike {
    static all: BusyWorker[] = []
    onmessage: WorkerLike['onmessage'] = null
    onerror: WorkerLike['onerror'] = null
    posted: ParseRequest[] = []
    terminated = false
    constructor() {
      BusyWorker.all.push(this)
    }
    postMessage(request: ParseRequest) {
      if (this.posted.push(request) === 1) this.onmessage?.({ data: { type: 'ready' } })
    }
    terminate() {
      this.terminated = true
    }
  }

  beforeEach(() => {
    vi.useFakeTimers()
    BusyWorker.all = []
    setMarkdownWorkerFactory(() => new BusyWorker())
  })
  afterEach(() => {
    vi.useRealTimers()
    setMarkdownWorkerFactory(() => new InlineMarkdownWorker())
  })

  it.each(slowTexts)('never parses %s on the page, and shows it plain with the note past the budget', (_name, source) => {
    expect(source.length).toBeLessThan(100_000)
    expect(markdownTooComplex(source)).toBe(false)
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    render(<SafeMarkdown>{source}</SafeMarkdown>)
    expect(screen.getByTestId('markdown-pending')).toHaveAttribute('aria-busy', 'true')
    expect(BusyWorker.all[0].posted.map((p) => p.text)).toEqual([source])
    act(() => vi.advanceTimersByTime(PARSE_BUDGET_MS))
    const plain = screen.getByTestId('markdown-plain')
    expect(plain).toHaveTextContent('This preview could not be shown as formatted text')
    expect(plain.querySelector('[data-testid=markdown-plain-text]')?.textContent).toBe(source)
    expect(BusyWorker.all[0].terminated).toBe(true)
    error.mockRestore()
  })

  it('ends the parse when the preview closes or shows another text', () => {
    const { rerender, unmount } = render(<SafeMarkdown>{slowTexts[0][1]}</SafeMarkdown>)
    rerender(<SafeMarkdown>{'# other'}</SafeMarkdown>)
    expect(BusyWorker.all[0].terminated).toBe(true)
    expect(BusyWorker.all[1].posted.map((p) => p.text)).toEqual(['# other'])
    unmount()
    expect(BusyWorker.all[1].terminated).toBe(true)
  })
})

describe('SafeMarkdown, streamed', () => {
  it('keeps the last formatted text while a longer one is parsed, and ends on the latest', () => {
    const requests: ParseRequest[] = []
    let worker: InlineMarkdownWorker | undefined
    // A worker that answers only when told to.
    class HeldWorker extends InlineMarkdownWorker {
      postMessage(request: ParseRequest) {
        requests.push(request)
      }
      release() {
        super.postMessage(requests.at(-1)!)
      }
    }
    setMarkdownWorkerFactory(() => (worker = new HeldWorker()))
    try {
      const { rerender } = render(<SafeMarkdown>{'# One'}</SafeMarkdown>)
      act(() => (worker as HeldWorker).release())
      for (const text of ['# One\n\ntwo', '# One\n\ntwo *three', '# One\n\ntwo *three*']) rerender(<SafeMarkdown>{text}</SafeMarkdown>)
      expect(requests.map((r) => r.text)).toEqual(['# One', '# One\n\ntwo'])
      expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('One')
      expect(screen.getByTestId('markdown')).toHaveAttribute('aria-busy', 'true')
      act(() => (worker as HeldWorker).release())
      expect(requests.map((r) => r.text)).toEqual(['# One', '# One\n\ntwo', '# One\n\ntwo *three*'])
      act(() => (worker as HeldWorker).release())
      expect(screen.getByText('three').tagName).toBe('EM')
      expect(screen.getByTestId('markdown')).toHaveAttribute('aria-busy', 'false')
    } finally {
      setMarkdownWorkerFactory(() => new InlineMarkdownWorker())
    }
  })
})
