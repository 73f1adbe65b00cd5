import { render, screen } from '@testing-library/react'
import type { ReactNode } from 'react'
import '../../i18n'
import { MarkdownEditor } from './MarkdownEditor'

// The editor's own preview would run raw HTML (its styles do not load under Node); this stand-in
// shows whatever preview the editor is given, as the editor does in its preview mode.
vi.mock('@uiw/react-md-editor', () => ({
  default: (props: { value?: string; components?: { preview?: (source: string) => ReactNode } }) => (
    <div data-testid="editor-preview">{props.components?.preview?.(props.value ?? '') ?? 'unsafe default preview'}</div>
  ),
}))

it('previews through the sanitised renderer: GitHub tables, no raw HTML, no script links', async () => {
  const source = '<img src=x onerror="window.__hit=1">\n\n[run](javascript:alert(1))\n\n| a | b |\n|---|---|\n| 1 | 2 |'
  const { container } = render(<MarkdownEditor value={source} preview="preview" components={{ preview: () => <p>caller preview</p> }} />)
  await screen.findByText('run')
  expect(container.querySelector('img')).toBeNull()
  expect(screen.getByText('run').getAttribute('href') ?? '').toBe('')
  expect(container.querySelectorAll('th')).toHaveLength(2)
  expect(screen.queryByText('caller preview')).toBeNull()
})
