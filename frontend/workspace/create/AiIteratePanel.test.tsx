import { act, fireEvent, render, screen, waitFor } from '@testing-library/react'
import i18n from '@core/i18n'
import { useAppStore } from '@core/store'
import { AiIteratePanel } from './AiIteratePanel'
import { scriptedStream, type ScriptedStream } from './aiStreamTesting'

// Rendering the page with its dependencies takes a while on a busy machine.
vi.setConfig({ testTimeout: 20_000 })

let stream: ScriptedStream
let bodies: unknown[]

beforeEach(async () => {
  await i18n.changeLanguage('en')
  useAppStore.setState({ isAuthenticated: true, accessToken: 'tok', toast: null })
  bodies = []
  stream = scriptedStream()
  vi.stubGlobal('fetch', async (_url: string, init: RequestInit) => {
    bodies.push(JSON.parse(String(init.body)))
    return stream.response
  })
})
afterEach(() => vi.unstubAllGlobals())

const toast = () => useAppStore.getState().toast

function renderPanel(content = '# Start') {
  const onApply = vi.fn()
  const onClose = vi.fn()
  const view = render(<AiIteratePanel content={content} onApply={onApply} onClose={onClose} />)
  return { onApply, onClose, view }
}

async function rewrite(events: Parameters<ScriptedStream['send']>, end: 'end' | 'break' = 'end') {
  await waitFor(() => expect(bodies.length).toBeGreaterThan(0))
  await act(async () => stream.send(...events))
  if (end === 'end') await act(async () => stream.end())
  else {
    await waitFor(() => expect(screen.queryByText('Editing...')).toBeNull())
    await act(async () => stream.breakConnection())
  }
}

it('opens with its starting entry and Undo disabled', () => {
  renderPanel()
  expect(screen.getByRole('button', { name: 'History (1)' })).toBeInTheDocument()
  expect(screen.getByRole('button', { name: 'Undo' })).toBeDisabled()
  expect(screen.getByRole('textbox')).toHaveFocus()
})

it('with empty content shows the placeholder and no history', () => {
  renderPanel('')
  expect(screen.getByText('No content yet')).toBeInTheDocument()
  expect(screen.getByRole('button', { name: 'History (0)' })).toBeInTheDocument()
})

it('a quick action rewrites, Accept records it, Undo goes back, Apply hands back the working text', async () => {
  const { onApply, onClose } = renderPanel()
  fireEvent.click(screen.getByRole('button', { name: 'Simplify' }))
  await rewrite([{ type: 'content', text: '# Short' }, { type: 'content', text: 'er' }, { type: 'done' }])
  expect(bodies[0]).toEqual({ text: '# Start', type: 'rewrite', context: 'Simplify and make this more concise' })
  await waitFor(() => expect(screen.getByText('Edit complete')).toBeInTheDocument())
  fireEvent.click(screen.getByRole('button', { name: 'Accept Changes' }))
  expect(screen.getByTestId('iterate-working')).toHaveTextContent('Shorter')
  expect(screen.getByRole('button', { name: 'History (2)' })).toBeInTheDocument()
  fireEvent.click(screen.getByRole('button', { name: 'History (2)' }))
  expect(screen.getAllByText('Simplify and make this more concise').length).toBeGreaterThan(0)
  fireEvent.click(screen.getByRole('button', { name: 'Undo' }))
  expect(screen.getByTestId('iterate-working')).toHaveTextContent('Start')
  fireEvent.click(screen.getByRole('button', { name: 'Apply to Editor' }))
  expect(onApply).toHaveBeenCalledWith('# Start')
  expect(onClose).toHaveBeenCalled()
})

it('a connection that breaks after "done" keeps the rewrite', async () => {
  renderPanel()
  fireEvent.change(screen.getByRole('textbox'), { target: { value: '  shorter  ' } })
  fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Enter' })
  await rewrite([{ type: 'content', text: 'New' }, { type: 'done' }], 'break')
  await act(() => new Promise((r) => setTimeout(r, 0)))
  expect(bodies[0]).toMatchObject({ context: 'shorter' })
  expect(screen.getByText('Edit complete')).toBeInTheDocument()
  expect(toast()).toBeNull()
})

it.each([
  ['with text it waits to be accepted', [{ type: 'content', text: 'Partial' }], 'Edit complete', null],
  ['without text it fails', [{ type: 'start' }], null, 'Edit failed'],
])('a stream that ends without "done": %s', async (_name, events, status, error) => {
  renderPanel()
  fireEvent.click(screen.getByRole('button', { name: 'Expand' }))
  await rewrite(events)
  await waitFor(() => expect(screen.queryByText('Editing...')).toBeNull())
  if (status) expect(screen.getByText(status)).toBeInTheDocument()
  if (error) expect(toast()).toEqual({ message: error, type: 'error' })
})

it('signed out, a quick action warns and leaves its instruction in the box', () => {
  useAppStore.setState({ isAuthenticated: false, accessToken: null })
  renderPanel()
  fireEvent.click(screen.getByRole('button', { name: 'Fix Grammar' }))
  expect(toast()).toEqual({ message: 'Please login to use AI editing', type: 'warning' })
  expect(screen.getByRole('textbox')).toHaveValue('Fix any grammar or spelling issues')
  expect(bodies).toEqual([])
})

it('an instruction of spaces sent with Enter warns', () => {
  renderPanel()
  fireEvent.change(screen.getByRole('textbox'), { target: { value: '   ' } })
  fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Enter' })
  expect(toast()).toEqual({ message: 'Please enter an instruction', type: 'warning' })
  expect(screen.getByRole('button', { name: 'Send' })).toBeDisabled()
})

it('Apply in "done" without accepting hands back the text as it was', async () => {
  const { onApply } = renderPanel()
  fireEvent.click(screen.getByRole('button', { name: 'Expand' }))
  await rewrite([{ type: 'content', text: 'Longer' }, { type: 'done' }])
  await waitFor(() => expect(screen.getByText('Edit complete')).toBeInTheDocument())
  fireEvent.click(screen.getByRole('button', { name: 'Apply to Editor' }))
  expect(onApply).toHaveBeenCalledWith('# Start')
})

it('a Chinese interface sends the Chinese instruction', async () => {
  await i18n.changeLanguage('zh')
  renderPanel()
  fireEvent.click(screen.getByRole('button', { name: '翻译成英文' }))
  await waitFor(() => expect(bodies).toHaveLength(1))
  expect(bodies[0]).toMatchObject({ context: '将内容翻译成英文' })
})

it('renders the rewrite without raw HTML', async () => {
  renderPanel()
  fireEvent.click(screen.getByRole('button', { name: 'Expand' }))
  await rewrite([{ type: 'content', text: '<iframe src="https://evil.test"></iframe>\n\n**bold**' }, { type: 'done' }])
  await waitFor(() => expect(screen.getByText('Edit complete')).toBeInTheDocument())
  expect(screen.getByTestId('iterate-result').querySelector('iframe')).toBeNull()
  expect(screen.getByText('bold').tagName).toBe('STRONG')
})
