import { fireEvent, render, screen, within } from '@testing-library/react'
import i18n from '@core/i18n'
import { artifactFileName, MarkdownMessage, QuestionCard, TaskComposer } from './ChatParts'

beforeEach(async () => {
  await i18n.changeLanguage('en')
})

describe('MarkdownMessage', () => {
  test('empty while streaming is only the cursor; empty when done draws nothing; no copy button while streaming', () => {
    const { container, rerender } = render(<MarkdownMessage content="" isStreaming />)
    expect(screen.getByTestId('streaming-cursor')).toBeInTheDocument()
    rerender(<MarkdownMessage content="" />)
    expect(container).toBeEmptyDOMElement()
    rerender(<MarkdownMessage content="Hello" isStreaming />)
    fireEvent.mouseEnter(screen.getByTestId('assistant-message').parentElement!)
    expect(screen.queryByRole('button', { name: 'Copy' })).toBeNull()
    rerender(<MarkdownMessage content="Hello" />)
    expect(screen.getByRole('button', { name: 'Copy' })).toBeInTheDocument()
  })

  test('code: inline without language or line break, a block otherwise; tables stay text', async () => {
    render(<MarkdownMessage content={'Use `ls` here.\n\n```\none line\n```\n\n```c++\nint x;\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |'} />)
    // A block of code waits for its grammar.
    expect((await screen.findByText('ls')).tagName).toBe('CODE')
    // The inline look is a secondary-background code element; blocks are drawn by the highlighter.
    expect(screen.getByText('ls')).toHaveClass('bg-secondary')
    expect(screen.getByText(/one line/).closest('code.bg-secondary')).toBeNull()
    // The worker highlights a block with a language.
    expect(screen.getByText('int').closest('code.bg-secondary')).toBeNull()
    expect(screen.getByText('int')).toHaveClass('token', 'keyword')
    expect(screen.queryByRole('table')).toBeNull()
    expect(screen.getByText(/\| a \| b \|/)).toBeInTheDocument()
  })
  test('a highlighted block copies its code as received, last line break included', async () => {
    const writeText = vi.fn(async () => {})
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true })
    const { container } = render(<MarkdownMessage content={'Run:\n\n```js\nconst a = 1\nlog(a)\n```\n'} />)
    await vi.waitFor(() => expect(container.querySelector('.vt-code-block .token.keyword')?.textContent).toBe('const'))
    fireEvent.click(within(container.querySelector('.vt-code-block')!.parentElement!).getByRole('button', { name: 'Copy' }))
    await vi.waitFor(() => expect(writeText).toHaveBeenCalledWith('const a = 1\nlog(a)\n'))
  })
  test('a block takes the focus, named by its language, so the keys scroll it; its copy button stays', async () => {
    render(<MarkdownMessage content={'```js\nconst a = 1\n```\n\n```\nno language\nat all\n```\n'} />)
    const block = await screen.findByRole('region', { name: 'js code block' })
    expect(block.tabIndex).toBe(0)
    expect(screen.getByRole('region', { name: 'Code block' })).toHaveTextContent('no language')
    expect(within(block.parentElement!).getByRole('button', { name: 'Copy' })).toBeInTheDocument()
  })
})

describe('QuestionCard', () => {
  const q = (header: string, multiSelect: boolean, labels: string[]) => ({ question: `${header}?`, header, multiSelect, options: labels.map((label) => ({ label })) })

  test('single choice keeps the last; multiple choice toggles; an emptied multi-select still counts as answered', () => {
    const onSubmit = vi.fn()
    render(<QuestionCard questions={[q('Size', false, ['A', 'B']), q('Color', true, ['Red', 'Blue', 'Red'])]} onSubmit={onSubmit} onSkip={() => {}} />)
    const submit = screen.getByRole('button', { name: 'Submit' })
    expect(submit).toBeDisabled()
    const option = (label: string, index = 0) => screen.getAllByRole('button', { name: label })[index]
    fireEvent.click(option('A'))
    fireEvent.click(option('B'))
    fireEvent.click(option('B'))
    fireEvent.click(option('Red'))
    // Two options with one label go together.
    expect(option('Red', 0)).toHaveAttribute('aria-pressed', 'true')
    expect(option('Red', 1)).toHaveAttribute('aria-pressed', 'true')
    fireEvent.click(option('Blue'))
    fireEvent.click(option('Red', 1))
    fireEvent.click(submit)
    expect(onSubmit).toHaveBeenLastCalledWith({ 0: ['B'], 1: ['Blue'] })
    fireEvent.click(option('Blue'))
    fireEvent.click(option('B'))
    fireEvent.click(submit)
    expect(onSubmit).toHaveBeenLastCalledWith({ 0: ['B'], 1: [] })
  })

  test('a question without options still lets the user skip', () => {
    const onSkip = vi.fn()
    render(<QuestionCard questions={[{ question: 'Free text?', header: 'H', multiSelect: false, options: undefined as never }]} onSubmit={() => {}} onSkip={onSkip} />)
    fireEvent.click(screen.getByRole('button', { name: 'Skip' }))
    expect(onSkip).toHaveBeenCalled()
  })
})

test('TaskComposer: Ctrl+Enter runs unless running; Enter alone does nothing', () => {
  const onRun = vi.fn()
  const props = { userTask: 'x', onUserTaskChange: () => {}, canRun: true, onRun, onStop: () => {}, runLabel: 'Run', stopLabel: 'Stop', inputPlaceholder: 'Task', poweredByLabel: '' }
  const { rerender } = render(<TaskComposer {...props} isRunning={false} />)
  const input = screen.getByRole('textbox', { name: 'Task' })
  fireEvent.keyDown(input, { key: 'Enter' })
  expect(onRun).not.toHaveBeenCalled()
  fireEvent.keyDown(input, { key: 'Enter', ctrlKey: true })
  expect(onRun).toHaveBeenCalledTimes(1)
  rerender(<TaskComposer {...props} isRunning />)
  fireEvent.keyDown(input, { key: 'Enter', metaKey: true })
  expect(onRun).toHaveBeenCalledTimes(1)
})

test.each([
  ['/a/b/notes.md', 'notes.md'],
  ['/a/b/', '/a/b/'],
  ['C:\\w\\f.txt', 'C:\\w\\f.txt'],
  ['plain', 'plain'],
])('artifact name of %s', (path, name) => {
  expect(artifactFileName(path)).toBe(name)
})
