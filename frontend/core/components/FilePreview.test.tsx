import { render, screen } from '@testing-library/react'
import i18n from '../i18n'
import { FilePreview, SafeMarkdown, isMarkdownFile, languageForFile } from './FilePreview'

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

  it('renders front matter as a rule and a heading, and raw HTML as text', () => {
    const { container } = render(
      <FilePreview filename="SKILL.md" content={'---\nname: x\ndescription: y\n---\n\n<b>bold?</b>\n\n| a | b |\n|---|---|'} />,
    )
    expect(container.querySelector('hr')).toHaveClass('border-border')
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent('name: x description: y')
    expect(container.querySelector('b')).toBeNull()
    expect(screen.getByText('<b>bold?</b>')).toBeInTheDocument()
    expect(container.querySelector('table')).toBeNull()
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

  it('highlights a fenced block by the letters of its info string; without one it uses the inline style', async () => {
    const { container } = render(
      <FilePreview filename="a.md" content={'```c++\nint x;\n```\n\n```\nplain\n```\n\nsay `hi`'} />,
    )
    expect(screen.getByText('plain')).toHaveClass('bg-secondary', 'font-mono')
    expect(screen.getByText('hi')).toHaveClass('px-1.5')
    await vi.waitFor(() => expect(container.querySelector('code.language-c')).not.toBeNull(), { timeout: 5000 })
  })

  it('shows source with line numbers in the file language', async () => {
    const { container } = render(<FilePreview filename="tool.py" content={'import os\nprint(1)\n'} />)
    await vi.waitFor(() => expect(container.querySelector('code.language-python')).not.toBeNull(), { timeout: 5000 })
    expect(container.querySelector('.linenumber')?.textContent).toBe('1')
  })
})

describe('SafeMarkdown', () => {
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
