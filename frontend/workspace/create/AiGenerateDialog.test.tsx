import { act, fireEvent, render, screen, waitFor } from '@testing-library/react'
import i18n from '@core/i18n'
import { useAppStore } from '@core/store'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import { AiGenerateDialog, installNameFor } from './AiGenerateDialog'
import { scriptedStream, type ScriptedStream } from './aiStreamTesting'

// Rendering the page with its dependencies takes a while on a busy machine.
vi.setConfig({ testTimeout: 20_000 })

let bridge: FakeBridge
let stream: ScriptedStream
let requests: { body: unknown; signal?: AbortSignal | null }[]

beforeEach(async () => {
  await i18n.changeLanguage('en')
  bridge = installFakeBridge().on('detect_tools', []).on('install_skill', ['/x']).on('install_skill_to_project', '/p')
  useAppStore.setState({ isAuthenticated: true, accessToken: 'tok', selectedToolIds: ['claude'], installTarget: 'personal', projectPath: null, toast: null, tools: [] })
  requests = []
  stream = scriptedStream()
  vi.stubGlobal('fetch', (_url: string, init: RequestInit) => {
    requests.push({ body: JSON.parse(String(init.body)), signal: init.signal })
    return new Promise<Response>((resolve, reject) => {
      init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))
      resolve(stream.response)
    })
  })
})
afterEach(() => {
  bridge.uninstall()
  vi.unstubAllGlobals()
})

const TEXT = '---\nname: "pdf-helper"\n---\n# PDF Helper\n'

function renderDialog(props: Partial<Parameters<typeof AiGenerateDialog>[0]> = {}) {
  const onApply = vi.fn()
  const onClose = vi.fn()
  const view = render(<AiGenerateDialog open onClose={onClose} onApply={onApply} category="testing" {...props} />)
  return { onApply, onClose, view }
}

async function startGenerating(description = '  Summarise PDF files  ') {
  fireEvent.change(screen.getByTestId('generate-description'), { target: { value: description } })
  fireEvent.click(screen.getByRole('button', { name: 'Generate' }))
  await waitFor(() => expect(requests).toHaveLength(1))
}

it('streams the text, then applies it with its generation id', async () => {
  const { onApply, onClose } = renderDialog()
  await startGenerating()
  expect(requests[0].body).toEqual({ description: 'Summarise PDF files', category: 'testing', context: { tool: 'claude', language: 'en' } })
  await act(async () => stream.send({ type: 'start', generation_id: 'g-1' }, { type: 'content', text: TEXT.slice(0, 10) }))
  await waitFor(() => expect(screen.getByText('Generating...')).toBeInTheDocument())
  await act(async () => {
    stream.send({ type: 'content', text: TEXT.slice(10) }, { type: 'content', text: {} }, { type: 'content', text: 5 }, { type: 'content', text: '' }, { type: 'done', usage: { daily_remaining: 0 } })
    stream.end()
  })
  await waitFor(() => expect(screen.getByText('Generation complete')).toBeInTheDocument())
  expect(screen.getByText('(0 remaining today)')).toBeInTheDocument()
  fireEvent.click(screen.getByRole('button', { name: 'Apply to Editor' }))
  // A piece that is not text is no part of the skill.
  expect(onApply).toHaveBeenCalledWith(TEXT, 'g-1')
  expect(onClose).toHaveBeenCalledTimes(1)
})

it.each([
  ['a number', 7, '7'],
  ['zero', 0, '0'],
  ['text', '7', '7'],
  ['empty text', '', null],
  ['null', null, null],
  ['absent', undefined, null],
])('a generation id given as %s: Apply to Editor hands on %s', async (_, id, applied) => {
  const { onApply, onClose } = renderDialog()
  await startGenerating()
  await act(async () => {
    stream.send({ type: 'start', generation_id: id }, { type: 'content', text: TEXT }, { type: 'done' })
    stream.end()
  })
  await waitFor(() => expect(screen.getByText('Generation complete')).toBeInTheDocument())
  fireEvent.click(screen.getByRole('button', { name: 'Apply to Editor' }))
  if (applied === null) {
    expect(onApply).not.toHaveBeenCalled()
    expect(onClose).not.toHaveBeenCalled()
  } else {
    expect(onApply).toHaveBeenCalledWith(TEXT, applied)
    expect(onClose).toHaveBeenCalledTimes(1)
  }
})

it('a connection that breaks after "done" keeps the finished generation', async () => {
  renderDialog()
  await startGenerating()
  await act(async () => stream.send({ type: 'start', generation_id: 'g' }, { type: 'content', text: '# Done' }, { type: 'done' }))
  await waitFor(() => expect(screen.getByText('Generation complete')).toBeInTheDocument())
  await act(async () => stream.breakConnection())
  await act(() => new Promise((r) => setTimeout(r, 0)))
  expect(screen.getByText('Generation complete')).toBeInTheDocument()
  expect(screen.queryByRole('alert')).toBeNull()
  expect(screen.getByTestId('generate-preview')).toHaveTextContent('Done')
})

it.each([
  ['with text it counts as done', [{ type: 'content', text: '# Partial' }], 'Generation complete', null],
  ['without text it fails', [{ type: 'start', generation_id: 'g' }], null, 'Generation failed'],
])('a stream that ends without "done" or "error": %s', async (_name, events, status, error) => {
  renderDialog()
  await startGenerating()
  await act(async () => {
    stream.send(...events)
    stream.end()
  })
  if (status) await waitFor(() => expect(screen.getByText(status)).toBeInTheDocument())
  if (error) await waitFor(() => expect(screen.getByTestId('generate-error')).toHaveTextContent(error))
  expect(screen.queryByText('Generating...')).toBeNull()
})

it('an error event shows its message', async () => {
  renderDialog()
  await startGenerating()
  await act(async () => {
    stream.send({ type: 'error', message: 'quota spent' })
    stream.end()
  })
  await waitFor(() => expect(screen.getByTestId('generate-error')).toHaveTextContent('quota spent'))
})

it('closing the dialog aborts a running generation', async () => {
  const { view, onApply } = renderDialog()
  await startGenerating()
  view.rerender(<AiGenerateDialog open={false} onClose={() => {}} onApply={onApply} />)
  expect(requests[0].signal?.aborted).toBe(true)
})

it('leaving the page aborts a running generation', async () => {
  const { view } = renderDialog()
  await startGenerating()
  view.unmount()
  expect(requests[0].signal?.aborted).toBe(true)
})

it('Stop returns to the form with the description kept', async () => {
  renderDialog()
  await startGenerating('Write better commit messages')
  fireEvent.click(screen.getByRole('button', { name: 'Stop' }))
  expect(requests[0].signal?.aborted).toBe(true)
  expect(await screen.findByTestId('generate-description')).toHaveValue('Write better commit messages')
})

it.each([
  ['123456789', true],
  ['  123456789  ', true],
  ['1234567890', false],
])('a description of %j leaves Generate disabled: %s', (text, disabled) => {
  renderDialog()
  fireEvent.change(screen.getByTestId('generate-description'), { target: { value: text } })
  expect(screen.getByRole('button', { name: 'Generate' }).hasAttribute('disabled')).toBe(disabled)
})

it('installs into each tool of a chosen project, then closes', async () => {
  useAppStore.setState({ selectedToolIds: ['claude', 'cursor'], installTarget: 'project', projectPath: '/proj' })
  const { onClose, onApply } = renderDialog()
  await startGenerating()
  await act(async () => {
    stream.send({ type: 'content', text: TEXT }, { type: 'done' })
    stream.end()
  })
  fireEvent.click(await screen.findByRole('button', { name: 'Install Locally' }))
  await waitFor(() => expect(onClose).toHaveBeenCalled())
  expect(bridge.callsOf('install_skill_to_project').map((c) => c.args)).toEqual([
    { skillContent: TEXT, skillName: 'pdf-helper', projectPath: '/proj', toolId: 'claude' },
    { skillContent: TEXT, skillName: 'pdf-helper', projectPath: '/proj', toolId: 'cursor' },
  ])
  expect(useAppStore.getState().toast).toEqual({ message: 'Installed "pdf-helper" to project', type: 'success' })
  expect(onApply).not.toHaveBeenCalled()
})

it.each([
  ['name: "quoted"\n', 'x', 'quoted'],
  ["name: it's\n", 'x', 'it'],
  ['name:\n  next-line\n', 'x', 'next-line'],
  ['# No name', ' Helps With PDF!  Files ', 'helps-with-pdf'],
  ['', '中文描述', 'generated-skill'],
  ['', '中文 描述 更多 字', '--'],
])('install name of %j and %j is %j', (text, description, name) => {
  expect(installNameFor(text, description)).toBe(name)
})

it('renders generated text without raw HTML or script links', async () => {
  renderDialog()
  await startGenerating()
  await act(async () => {
    stream.send({ type: 'content', text: '<img src=x onerror="alert(1)"> [run](javascript:alert(1)) [site](https://example.com)' }, { type: 'done' })
    stream.end()
  })
  await waitFor(() => expect(screen.getByText('Generation complete')).toBeInTheDocument())
  const preview = screen.getByTestId('generate-preview')
  expect(preview.querySelector('img')).toBeNull()
  expect(screen.getByText('run').getAttribute('href') ?? '').not.toMatch(/javascript/i)
  expect(screen.getByText('site')).toHaveAttribute('href', 'https://example.com')
})
