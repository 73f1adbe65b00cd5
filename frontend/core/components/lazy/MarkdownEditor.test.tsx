import { render, screen } from '@testing-library/react'
import { type ReactNode } from 'react'
import type { ICommand } from '@uiw/react-md-editor/nohighlight'
import { getCommands, getExtraCommands } from '@uiw/react-md-editor/commands'
import i18n from '../../i18n'
import { MarkdownEditor, titledCommand } from './MarkdownEditor'

// The editor's own preview would run raw HTML (its styles do not load under Node); this stand-in
// shows whatever preview the editor is given, as the editor does in its preview mode, the toolbar
// buttons of its default commands as it draws them (each command passed through the filter), and
// its text area.
vi.mock('@uiw/react-md-editor/nohighlight', async (original) => {
  const { getCommands: defaults } = await import('@uiw/react-md-editor/commands')
  return {
    ...(await original<object>()),
    default: (props: {
      value?: string
      onChange?: (value?: string) => void
      components?: { preview?: (source: string) => ReactNode }
      commandsFilter?: (c: ICommand, extra: boolean) => ICommand | false
    }) => (
      <div>
        <textarea aria-label="text" value={props.value} onChange={(e) => props.onChange?.(e.target.value)} />
        <div data-testid="editor-preview">{props.components?.preview?.(props.value ?? '') ?? 'unsafe default preview'}</div>
        <div role="toolbar">
          {defaults()
            .map((c) => (props.commandsFilter ? props.commandsFilter(c, false) : c))
            .filter((c): c is ICommand => !!c && !!c.buttonProps)
            .map((c) => (
              <button key={c.name} type="button" {...c.buttonProps} />
            ))}
        </div>
      </div>
    ),
  }
})

afterEach(async () => {
  await i18n.changeLanguage('en')
})

it('previews through the sanitised renderer: GitHub tables, no raw HTML, no script links', async () => {
  const source = '<img src=x onerror="window.__hit=1">\n\n[run](javascript:alert(1))\n\n| a | b |\n|---|---|\n| 1 | 2 |'
  const { container } = render(<MarkdownEditor value={source} preview="preview" components={{ preview: () => <p>caller preview</p> }} />)
  await screen.findByText('run')
  expect(container.querySelector('img')).toBeNull()
  expect(screen.getByText('run').getAttribute('href') ?? '').toBe('')
  expect(container.querySelectorAll('th')).toHaveLength(2)
  expect(screen.queryByText('caller preview')).toBeNull()
})

it('the toolbar takes our titles in Chinese, after the caller has left out what it does not want', async () => {
  await i18n.changeLanguage('zh')
  render(<MarkdownEditor value="" commandsFilter={(c) => (c.name === 'help' ? false : c)} />)
  const bold = await screen.findByRole('button', { name: '粗体 (ctrl + b)' })
  expect(bold).toHaveAttribute('title', '粗体 (ctrl + b)')
  expect(screen.getByRole('button', { name: '无序列表 (ctrl + shift + u)' })).toBeInTheDocument()
  expect(screen.queryByRole('button', { name: /help|帮助/i })).toBeNull()
})

// Every default and extra command, headings included, in both languages.
function everyCommand(list: ICommand[]): ICommand[] {
  return list.flatMap((c) => [c, ...(Array.isArray(c.children) ? everyCommand(c.children) : [])])
}
const commands = everyCommand([...getCommands(), ...getExtraCommands()]).filter((c) => c.buttonProps)

it.each(['en', 'zh'])('in %s every toolbar button has its own title, and the heading menu its own words', async (lang) => {
  await i18n.changeLanguage(lang)
  const titled = everyCommand([...getCommands(), ...getExtraCommands()].map((c) => titledCommand(c, i18n.t))).filter((c) => c.buttonProps)
  expect(titled.map((c) => c.name)).toEqual(commands.map((c) => c.name))
  for (const c of titled) {
    const key = `markdownEditor.${c.name!.replace(/-(\w)/g, (_, x: string) => x.toUpperCase())}`
    expect(i18n.exists(key), key).toBe(true)
    expect(c.buttonProps?.title).toBe(i18n.t(key))
    expect(c.buttonProps?.['aria-label']).toBe(i18n.t(key))
  }
  if (lang === 'zh') {
    // Nothing of the editor's English is left beside the shortcut names.
    for (const c of titled) expect(c.buttonProps?.title?.replace(/\(ctrl[^)]*\)/, '')).not.toMatch(/[A-Za-z]{3}/)
    const heading1 = titled.find((c) => c.name === 'heading1')!
    render(<>{heading1.icon}</>)
    expect(screen.getByText('标题 1')).toBeInTheDocument()
  }
})

it('a command we have no text for keeps its own', () => {
  const own: ICommand = { name: 'mine', keyCommand: 'mine', buttonProps: { title: 'Mine', 'aria-label': 'Mine' } }
  expect(titledCommand(own, i18n.t).buttonProps).toEqual({ title: 'Mine', 'aria-label': 'Mine' })
})
