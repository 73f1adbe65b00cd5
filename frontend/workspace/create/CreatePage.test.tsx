import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react'
import { strToU8, zipSync } from 'fflate'
import i18n from '@core/i18n'
import { useAppStore } from '@core/store'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import type { ToolInfo } from '@core/types'
import CreatePage, { firstHeading } from './CreatePage'

// Rendering the page with its dependencies takes a while on a busy machine.
vi.setConfig({ testTimeout: 20_000 })

// The real editor's stylesheets do not load under the test runner; a plain text area stands in.
vi.mock('@core/components/lazy/MarkdownEditor', () => ({
  MarkdownEditor: (props: { value?: string; onChange?: (v?: string) => void; textareaProps?: { readOnly?: boolean; 'aria-label'?: string } }) => (
    <textarea data-testid="md-editor" value={props.value} readOnly={props.textareaProps?.readOnly} aria-label={props.textareaProps?.['aria-label']} onChange={(e) => props.onChange?.(e.target.value)} />
  ),
}))

const tool = (id: string, name: string): ToolInfo => ({ id, name, installed: true, skills_count: 0, config_path: '', skills_path: '' })
const tools = [tool('claude', 'Claude Code'), tool('cursor', 'Cursor')]

let bridge: FakeBridge
beforeEach(async () => {
  await i18n.changeLanguage('en')
  bridge = installFakeBridge()
    .on('detect_tools', tools)
    .on('install_skill', (a: { toolIds: string[] }) => a.toolIds.map((id) => `/home/${id}/SKILL.md`))
    .on('install_skill_files', (a: { toolIds: string[] }) => a.toolIds.map((id) => `/home/${id}`))
    .on('install_skill_to_project', '/p/SKILL.md')
    .on('install_skill_files_to_project', '/p')
  useAppStore.setState({ tools, selectedToolIds: ['claude'], installTarget: 'personal', projectPath: null, toast: null, isAuthenticated: false, accessToken: null })
})
afterEach(() => bridge.uninstall())

const toast = () => useAppStore.getState().toast
const fileRows = () => within(screen.getByTestId('file-list')).getAllByRole('listitem').map((li) => li.textContent)

async function renderPage() {
  render(<CreatePage />)
  await waitFor(() => expect(bridge.callsOf('detect_tools')).toHaveLength(1))
}

async function addFile(path: string) {
  fireEvent.click(screen.getByRole('button', { name: 'Add' }))
  const field = await screen.findByLabelText('Enter relative path (e.g., README.md or assets/example.txt)')
  fireEvent.change(field, { target: { value: path } })
  fireEvent.click(screen.getByTestId('path-confirm'))
}

async function install() {
  fireEvent.click(screen.getByTestId('primary-save'))
  fireEvent.click(await screen.findByTestId('install-confirm'))
}

function pickZip(tree: Record<string, string | Uint8Array>) {
  const bytes = zipSync(Object.fromEntries(Object.entries(tree).map(([k, v]) => [k, typeof v === 'string' ? strToU8(v) : v])))
  fireEvent.change(screen.getByTestId('zip-input'), { target: { files: [new File([bytes], 'skill.zip')] } })
}

describe('a fresh page', () => {
  it('holds SKILL.md with the template, selected, and shows the size against the limit', async () => {
    await renderPage()
    expect(fileRows()).toEqual(['SKILL.md'])
    expect(screen.getByTestId('package-size')).toHaveTextContent('Package size: 0.0 MB / 30 MB')
    expect(screen.queryByRole('button', { name: 'Remove file' })).toBeNull()
    fireEvent.click(screen.getByRole('button', { name: 'Preview' }))
    expect(screen.getByTestId('create-preview').querySelector('h1')).toHaveTextContent('Skill Name')
  })
})

describe('files', () => {
  it.each([
    ['//docs/README.md', null, ['SKILL.md', 'docs/README.md']],
    ['skill.MD', 'File already exists', ['SKILL.md']],
    ['notes..md', 'Invalid path', ['SKILL.md']],
    ['a\\..\\b', 'Invalid path', ['SKILL.md']],
    ['C:\\x.md', 'Invalid path', ['SKILL.md']],
    ['C:x.md', 'Invalid path', ['SKILL.md']],
    ['docs/12:30.md', null, ['SKILL.md', 'docs/12:30.md']],
    ['ab:c.md', null, ['SKILL.md', 'ab:c.md']],
    ['   ', 'Invalid path', ['SKILL.md']],
    ['', null, ['SKILL.md']],
  ])('adding %j', async (path, warning, rows) => {
    await renderPage()
    await addFile(path)
    await waitFor(() => expect(fileRows()).toEqual(rows))
    expect(toast()?.message ?? null).toBe(warning)
  })

  it('removing the selected file selects SKILL.md', async () => {
    await renderPage()
    await addFile('notes.txt')
    await waitFor(() => expect(fileRows()).toEqual(['SKILL.md', 'notes.txt']))
    expect(screen.getByRole('button', { name: 'notes.txt' })).toHaveAttribute('aria-current', 'true')
    fireEvent.click(screen.getByRole('button', { name: 'Remove file' }))
    expect(fileRows()).toEqual(['SKILL.md'])
    expect(screen.getByRole('button', { name: 'SKILL.md' })).toHaveAttribute('aria-current', 'true')
  })
})

describe('local install', () => {
  it('installs SKILL.md alone through install_skill into the slug folder', async () => {
    await renderPage()
    fireEvent.change(screen.getByTestId('skill-name'), { target: { value: '代码审查' } })
    await install()
    await waitFor(() => expect(toast()).toEqual({ message: 'Skill installed to 1 tool', type: 'success' }))
    expect(bridge.callsOf('install_skill')[0].args).toEqual({ skillContent: i18n.t('create.skillTemplate'), skillName: 'skill', toolIds: ['claude'] })
  })

  it('installs several text files in list order and leaves binary files out with a warning', async () => {
    await renderPage()
    pickZip({ 'k/SKILL.md': '# K\n', 'k/ref.md': 'ref', 'k/logo.png': new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0, 0xff]) })
    await waitFor(() => expect(fileRows()).toEqual(['SKILL.md', 'ref.md', 'logo.png']))
    fireEvent.change(screen.getByTestId('skill-name'), { target: { value: 'My Kit' } })
    await install()
    await waitFor(() => expect(toast()?.message).toBe('Installed text files. Binary assets available in Claude zip export.'))
    expect(bridge.callsOf('install_skill_files')[0].args).toEqual({
      files: [
        ['SKILL.md', '# K\n'],
        ['ref.md', 'ref'],
      ],
      skillName: 'my-kit',
      toolIds: ['claude'],
    })
  })

  it.each([
    ['personal', 'install_skill_files'],
    ['project', 'install_skill_files_to_project'],
  ] as const)('a lower-case skill.md goes in as SKILL.md (%s target)', async (installTarget, command) => {
    useAppStore.setState({ installTarget, projectPath: '/work/proj' })
    await renderPage()
    pickZip({ 'k/skill.md': '# K\n', 'k/ref.md': 'ref' })
    await waitFor(() => expect(fileRows()).toEqual(['skill.md', 'ref.md']))
    fireEvent.change(screen.getByTestId('skill-name'), { target: { value: 'Kit' } })
    await install()
    await waitFor(() => expect(toast()?.message).toBe('Skill installed to 1 tool'))
    expect((bridge.callsOf(command)[0].args as { files: [string, string][] }).files).toEqual([
      ['SKILL.md', '# K\n'],
      ['ref.md', 'ref'],
    ])
  })

  it('a project target installs into the project, once per tool', async () => {
    useAppStore.setState({ selectedToolIds: ['claude', 'cursor'], installTarget: 'project', projectPath: '/work/proj' })
    await renderPage()
    fireEvent.change(screen.getByTestId('skill-name'), { target: { value: 'Proj' } })
    await addFile('extra.md')
    await waitFor(() => expect(fileRows()).toHaveLength(2))
    await install()
    await waitFor(() => expect(toast()?.message).toBe('Skill installed to 2 tools'))
    expect(bridge.callsOf('install_skill_files_to_project').map((c) => (c.args as { toolId: string }).toolId)).toEqual(['claude', 'cursor'])
    expect(bridge.callsOf('install_skill_files_to_project')[0].args).toMatchObject({ skillName: 'proj', projectPath: '/work/proj' })
    expect(bridge.callsOf('install_skill_files')).toEqual([])
  })

  it('a failing command shows the page text, not the bare command error', async () => {
    bridge.on('install_skill', () => {
      throw 'Failed to write skill file: denied'
    })
    await renderPage()
    fireEvent.change(screen.getByTestId('skill-name'), { target: { value: 'x' } })
    await install()
    await waitFor(() => expect(toast()).toEqual({ message: 'Failed to install skill', type: 'error' }))
  })

  it.each([
    ['', ['claude'], 'Please enter a skill name'],
    ['Name', [], 'Please select at least one tool'],
  ])('with name %j and tools %j warns %j', async (name, ids, message) => {
    useAppStore.setState({ selectedToolIds: ids })
    await renderPage()
    fireEvent.change(screen.getByTestId('skill-name'), { target: { value: name } })
    fireEvent.click(screen.getByTestId('primary-save'))
    if (ids.length) fireEvent.click(await screen.findByTestId('install-confirm'))
    else expect(await screen.findByTestId('install-confirm')).toBeDisabled()
    if (ids.length) await waitFor(() => expect(toast()?.message).toBe(message))
    expect(bridge.callsOf('install_skill')).toEqual([])
  })
})

describe('ZIP import', () => {
  it('replaces the package, keeps the name and counts binary files', async () => {
    await renderPage()
    fireEvent.change(screen.getByTestId('skill-name'), { target: { value: 'Kept' } })
    pickZip({ 'k/skill.md': '# K', 'k/a.bin': new Uint8Array([0, 1, 2]), 'k/b.bin': new Uint8Array([0xff, 0xfe]) })
    await waitFor(() => expect(fileRows()).toEqual(['skill.md', 'a.bin', 'b.bin']))
    expect(screen.getByText('Imported 2 binary files. They can be exported as Claude zip but not edited.')).toBeInTheDocument()
    expect(screen.getByTestId('skill-name')).toHaveValue('Kept')
    expect(toast()).toEqual({ message: 'Imported Claude zip package', type: 'success' })
    fireEvent.click(screen.getByRole('button', { name: 'a.bin' }))
    expect(screen.getByText('Binary file editing is not supported. Export Claude zip to keep this file.')).toBeInTheDocument()
  })

  it('a refused archive leaves the package untouched', async () => {
    await renderPage()
    pickZip({ 'a/SKILL.md': 'x', 'b/SKILL.md': 'y' })
    await waitFor(() => expect(toast()).toEqual({ message: 'Zip must have a single top-level folder', type: 'warning' }))
    expect(fileRows()).toEqual(['SKILL.md'])
  })

  it('a damaged archive gives the import failure', async () => {
    await renderPage()
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {})
    fireEvent.change(screen.getByTestId('zip-input'), { target: { files: [new File([new Uint8Array([0x50, 0x4b, 3, 4, 9, 9])], 'bad.zip')] } })
    await waitFor(() => expect(toast()).toEqual({ message: 'Failed to import zip', type: 'error' }))
    quiet.mockRestore()
  })
})

describe('export', () => {
  it('zips the package and saves it where the user chose', async () => {
    bridge.on('plugin:dialog|save', '/tmp/out.zip').on('save_export_file', null)
    await renderPage()
    fireEvent.change(screen.getByTestId('skill-name'), { target: { value: 'Out Skill' } })
    fireEvent.click(screen.getByRole('button', { name: 'Export .zip' }))
    await waitFor(() => expect(toast()?.message).toBe('Exported Claude zip package'))
    expect((bridge.callsOf('plugin:dialog|save')[0].args as { options: { defaultPath: string } }).options.defaultPath).toBe('out-skill.zip')
    const { data, savePath } = bridge.callsOf('save_export_file')[0].args as { data: unknown; savePath: string }
    expect(savePath).toBe('/tmp/out.zip')
    // A Uint8Array, which the bridge carries compactly.
    expect(data).toBeInstanceOf(Uint8Array)
    expect([...(data as Uint8Array).subarray(0, 2)]).toEqual([0x50, 0x4b])
  })
})

describe('cloud upload', () => {
  it('locks editing while the upload runs, then resets the form', async () => {
    useAppStore.setState({ isAuthenticated: true, accessToken: 'tok' })
    let release: (r: Response) => void = () => {}
    const calls: string[] = []
    vi.stubGlobal('fetch', (url: string) => {
      calls.push(url)
      if (url.endsWith('/api/user/skills')) return new Promise<Response>((r) => (release = r))
      return Promise.resolve(new Response(JSON.stringify({ version: 1 }), { status: 200 }))
    })
    await renderPage()
    fireEvent.click(screen.getByRole('button', { name: 'Cloud' }))
    fireEvent.change(screen.getByTestId('skill-name'), { target: { value: 'Up' } })
    fireEvent.click(screen.getByTestId('primary-save'))
    await waitFor(() => expect(calls).toHaveLength(1))
    expect(screen.getByTestId('skill-name')).toBeDisabled()
    expect(screen.getByTestId('md-editor')).toHaveAttribute('readonly')
    expect(screen.getByRole('button', { name: 'Add' })).toBeDisabled()
    expect(screen.getByRole('button', { name: /Import .zip/ })).toBeDisabled()
    await act(async () => release(new Response(JSON.stringify({ id: 'us-9' }), { status: 201 })))
    await waitFor(() => expect(toast()).toEqual({ message: 'Skill saved as draft', type: 'success' }))
    expect(screen.getByTestId('skill-name')).toHaveValue('')
    expect(screen.getByTestId('primary-save')).toHaveTextContent('Uploaded!')
    vi.unstubAllGlobals()
  })
})

describe('applying generated text', () => {
  it.each([
    ['# Title Here\nbody', 'Title Here'],
    ['#\n  Over Lines  \n', 'Over Lines'],
    ['## Second level\n', null],
    ['no heading', null],
  ])('%j names %j', (text, name) => {
    expect(firstHeading(text)).toBe(name)
  })
})
