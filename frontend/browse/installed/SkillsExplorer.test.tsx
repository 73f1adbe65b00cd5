import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react'
import i18n from '@core/i18n'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import type { ToolInfo } from '@core/types'
import { SkillsExplorer, countTreeFiles, countTreeFolders, type FolderNode } from './SkillsExplorer'
import { fakeDisk, type FakeDisk } from './testing/fakeDisk'

const TOOL: ToolInfo = {
  id: 'claude',
  name: 'Claude Code',
  installed: true,
  config_path: '/h/.claude',
  skills_path: '/h/.claude/skills',
  skills_count: 2,
}
const ROOT = '/h/.claude/skills'

let bridge: FakeBridge
let disk: FakeDisk
let confirmAnswer: Promise<boolean> | boolean
let onClose: ReturnType<typeof vi.fn<() => void>>
let onChanged: ReturnType<typeof vi.fn<() => void>>

function open(path = ROOT) {
  onClose = vi.fn<() => void>()
  onChanged = vi.fn<() => void>()
  render(<SkillsExplorer tool={TOOL} directPath={path} title="Claude Code - Skills" onClose={onClose} onChanged={onChanged} />)
}

const tree = () => screen.getByTestId('explorer-tree')
const row = (name: string) => within(tree()).getByRole('button', { name })
const rowNames = () => within(tree()).queryAllByRole('button').map((b) => b.textContent)
const footer = () => screen.getByTestId('explorer-counts').textContent
const loaded = () => waitFor(() => expect(within(tree()).queryAllByRole('button').length).toBeGreaterThan(0))

beforeEach(async () => {
  await i18n.changeLanguage('en')
  bridge = installFakeBridge()
  disk = fakeDisk(bridge, {
    [`${ROOT}/pdf/SKILL.md`]: '---\nname: PDF Tools\nauthor: ann\n---\n# PDF',
    [`${ROOT}/pdf/scripts/run.py`]: 'print(1)',
    [`${ROOT}/pdf/.hidden`]: 'x',
    [`${ROOT}/notes.md`]: '# Notes',
    [`${ROOT}/logo.png`]: '',
    '/elsewhere/keep': null,
  })
  confirmAnswer = true
  window.confirm = vi.fn(() => confirmAnswer as unknown as boolean)
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  bridge.uninstall()
  vi.restoreAllMocks()
})

describe('counting a tree', () => {
  const file = (name: string): FolderNode => ({ name, path: name, is_dir: false, children: null, content: null, metadata: null })
  const dir = (name: string, children: FolderNode[] | null): FolderNode => ({
    name,
    path: name,
    is_dir: true,
    children,
    content: null,
    metadata: null,
  })
  it.each([
    [file('a'), 1, 0],
    [dir('r', null), 0, 1],
    [dir('r', [file('a'), dir('b', [file('c'), dir('d', [])]), file('e')]), 3, 3],
  ])('tree %# has %i files in %i folders', (node, files, folders) => {
    expect([countTreeFiles(node), countTreeFolders(node)]).toEqual([files, folders])
  })
})

describe('the tree', () => {
  it('opens the root and its first level, leaves out hidden names, and counts what was loaded', async () => {
    open()
    await loaded()
    expect(bridge.callsOf('get_folder_tree')[0].args).toEqual({ path: ROOT, maxDepth: 5 })
    expect(rowNames()).toEqual(['skills', 'pdf', 'scripts', 'SKILL.md', 'logo.png', 'notes.md'])
    expect(row('pdf')).toHaveAttribute('aria-expanded', 'true')
    expect(row('scripts')).toHaveAttribute('aria-expanded', 'false')
    expect(footer()).toBe('4 files · 3 folders')
  })

  it('a folder click opens and closes it; only a skill folder in the shown folder is selected too', async () => {
    open()
    await loaded()
    fireEvent.click(row('skills'))
    fireEvent.click(row('skills'))
    fireEvent.click(row('scripts'))
    expect(rowNames()).toContain('run.py')
    expect(screen.getByText('Select a file to preview')).toBeInTheDocument()
    expect(screen.queryByRole('button', { name: 'Delete' })).toBeNull()
    fireEvent.click(row('pdf'))
    expect(rowNames()).toEqual(['skills', 'pdf', 'logo.png', 'notes.md'])
    expect(row('pdf')).toHaveAttribute('aria-current', 'true')
    expect(within(screen.getByTestId('explorer-preview')).getByText(`${ROOT}/pdf`)).toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'Delete' })).toBeInTheDocument()
  })

  it('a missing folder is created and shows as one empty folder', async () => {
    open('/h/.claude/prompts')
    await loaded()
    expect(rowNames()).toEqual(['prompts'])
    expect(footer()).toBe('0 files · 1 folder')
    expect(disk.has('/h/.claude/prompts')).toBe(true)
  })

  it('a failed first load shows no files and logs', async () => {
    bridge.on('get_folder_tree', () => {
      throw 'Failed to create directory: denied'
    })
    open()
    await waitFor(() => expect(screen.getByText('No files found')).toBeInTheDocument())
    expect(console.error).toHaveBeenCalledWith('Failed to load folder tree:', 'Failed to create directory: denied')
    expect(footer()).toBe('')
  })

  it('the preview shows the front matter and the file, or says there is nothing to show', async () => {
    open()
    await loaded()
    fireEvent.click(row('SKILL.md'))
    expect(row('SKILL.md')).toHaveAttribute('aria-current', 'true')
    const preview = screen.getByTestId('explorer-preview')
    expect(within(preview).getByRole('heading', { level: 3 })).toHaveTextContent('PDF Tools')
    expect(within(preview).getByText('ann', { selector: 'span' })).toBeInTheDocument()
    expect(within(within(preview).getByTestId('front-matter')).getByRole('rowheader', { name: 'author' })).toBeInTheDocument()
    expect(within(preview).getByText(`${ROOT}/pdf/SKILL.md`)).toBeInTheDocument()
    fireEvent.click(row('logo.png'))
    expect(within(preview).getByRole('heading', { level: 3 })).toHaveTextContent('logo.png')
    expect(within(preview).getByText('No content to preview')).toBeInTheDocument()
  })

  it('refresh keeps the preview and resets the open folders', async () => {
    open()
    await loaded()
    fireEvent.click(row('scripts'))
    fireEvent.click(row('run.py'))
    disk.entries.delete(`${ROOT}/pdf/scripts/run.py`)
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }))
    await waitFor(() => expect(bridge.callsOf('get_folder_tree')).toHaveLength(2))
    await loaded()
    expect(row('scripts')).toHaveAttribute('aria-expanded', 'false')
    expect(within(screen.getByTestId('explorer-preview')).getByText(`${ROOT}/pdf/scripts/run.py`)).toBeInTheDocument()
  })
})

describe('delete', () => {
  it('asks first and waits for the answer before removing', async () => {
    let answer!: (v: boolean) => void
    confirmAnswer = new Promise((r) => (answer = r))
    open()
    await loaded()
    fireEvent.click(row('notes.md'))
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }))
    expect(window.confirm).toHaveBeenCalledWith('Delete "notes.md"?')
    await act(async () => {})
    expect(bridge.callsOf('uninstall_skill')).toEqual([])
    await act(async () => answer(true))
    await waitFor(() => expect(disk.has(`${ROOT}/notes.md`)).toBe(false))
    await waitFor(() => expect(rowNames()).not.toContain('notes.md'))
    expect(screen.getByText('Select a file to preview')).toBeInTheDocument()
  })

  // The Delete button goes with the selection: the focus fell to the page's body.
  it.each([
    ['a file between others', ['logo.png'], 'notes.md'],
    ['the last row', ['notes.md'], 'logo.png'],
    ['an open skill folder, with all it held', ['pdf', 'pdf'], 'logo.png'],
  ])('deleting %s puts the focus on the row after it, or the one before the last', async (_, clicks, next) => {
    open()
    await loaded()
    for (const name of clicks) fireEvent.click(row(name))
    const remove = screen.getByRole('button', { name: 'Delete' })
    remove.focus()
    fireEvent.click(remove)
    await waitFor(() => expect(rowNames()).not.toContain(clicks[0]))
    await waitFor(() => expect(row(next)).toHaveFocus())
    expect(screen.getByRole('dialog')).toBeInTheDocument()
  })

  it('declining changes nothing', async () => {
    confirmAnswer = false
    open()
    await loaded()
    fireEvent.click(row('notes.md'))
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }))
    await act(async () => {})
    expect(bridge.callsOf('uninstall_skill')).toEqual([])
    expect(row('notes.md')).toHaveAttribute('aria-current', 'true')
    expect(bridge.callsOf('get_folder_tree')).toHaveLength(1)
    expect(onChanged).not.toHaveBeenCalled()
  })

  it('a failed removal is logged and the selection stays', async () => {
    bridge.on('uninstall_skill', () => {
      throw 'Failed to remove skill file: busy'
    })
    open()
    await loaded()
    fireEvent.click(row('notes.md'))
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }))
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('Failed to delete:', 'Failed to remove skill file: busy'))
    expect(row('notes.md')).toHaveAttribute('aria-current', 'true')
    expect(screen.getByRole('button', { name: 'Delete' })).toBeEnabled()
    expect(onChanged).not.toHaveBeenCalled()
  })
})

describe('a whole skill folder', () => {
  // A second skill whose inner folder the user has opened.
  beforeEach(() => {
    for (const [p, v] of [
      [`${ROOT}/docx`, null],
      [`${ROOT}/docx/SKILL.md`, '# Docx'],
      [`${ROOT}/docx/lib`, null],
      [`${ROOT}/docx/lib/fill.py`, 'pass'],
    ] as const)
      disk.entries.set(p, v)
    bridge.on('plugin:dialog|open', '/elsewhere')
  })

  it.each([
    ['Delete', null],
    ['Move', '/elsewhere/pdf/scripts/run.py'],
  ])('%s takes the selected skill with one question at most, and the open folders stay open', async (action, copied) => {
    open()
    await loaded()
    fireEvent.click(row('lib'))
    fireEvent.click(row('pdf'))
    fireEvent.click(screen.getByRole('button', { name: action }))
    await waitFor(() => expect(rowNames()).not.toContain('pdf'))
    expect(window.confirm).toHaveBeenCalledTimes(action === 'Delete' ? 1 : 0)
    if (action === 'Delete') expect(window.confirm).toHaveBeenCalledWith('Delete "pdf"?')
    expect(bridge.callsOf('uninstall_skill').map((c) => c.args)).toEqual([{ skillPath: `${ROOT}/pdf` }])
    expect([...disk.entries.keys()].filter((p) => p.startsWith(`${ROOT}/pdf`))).toEqual([])
    if (copied) expect(disk.entries.get(copied)).toBe('print(1)')
    expect(rowNames()).toEqual(['skills', 'docx', 'lib', 'fill.py', 'SKILL.md', 'logo.png', 'notes.md'])
    expect(screen.getByText('Select a file to preview')).toBeInTheDocument()
    expect(onChanged).toHaveBeenCalledTimes(1)
  })
})

describe('move', () => {
  const pick = (answer: string | null) => bridge.on('plugin:dialog|open', answer)

  it('copies, then removes the source, then reloads', async () => {
    pick('/elsewhere')
    open()
    await loaded()
    fireEvent.click(row('notes.md'))
    fireEvent.click(screen.getByRole('button', { name: 'Move' }))
    await waitFor(() => expect(rowNames()).not.toContain('notes.md'))
    expect(bridge.callsOf('plugin:dialog|open')[0].args).toMatchObject({ options: { title: 'Select destination folder' } })
    expect(bridge.calls.map((c) => c.name).filter((n) => n === 'copy_skill' || n === 'uninstall_skill')).toEqual([
      'copy_skill',
      'uninstall_skill',
    ])
    expect(disk.entries.get('/elsewhere/notes.md')).toBe('# Notes')
    expect(disk.has(`${ROOT}/notes.md`)).toBe(false)
  })

  it.each([
    ['a cancelled dialog', null, 0],
    ['a refused copy', '/taken', 1],
  ])('%s leaves the source in place and removes nothing', async (_, destination, copies) => {
    disk.entries.set('/taken', null)
    disk.entries.set('/taken/notes.md', 'other')
    pick(destination)
    open()
    await loaded()
    fireEvent.click(row('notes.md'))
    fireEvent.click(screen.getByRole('button', { name: 'Move' }))
    await waitFor(() => expect(screen.getByRole('button', { name: 'Move' })).toBeEnabled())
    expect(bridge.callsOf('copy_skill')).toHaveLength(copies)
    expect(bridge.callsOf('uninstall_skill')).toEqual([])
    expect(disk.entries.get(`${ROOT}/notes.md`)).toBe('# Notes')
    expect(disk.entries.get('/taken/notes.md')).toBe('other')
    if (copies) expect(console.error).toHaveBeenCalledWith('Failed to move:', "Skill 'notes.md' already exists in destination")
    expect(row('notes.md')).toHaveAttribute('aria-current', 'true')
    expect(onChanged).not.toHaveBeenCalled()
  })

  it('a copy whose source cannot be removed has still changed a folder', async () => {
    pick('/elsewhere')
    bridge.on('uninstall_skill', () => {
      throw 'Failed to remove skill file: busy'
    })
    open()
    await loaded()
    fireEvent.click(row('notes.md'))
    fireEvent.click(screen.getByRole('button', { name: 'Move' }))
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('Failed to move:', 'Failed to remove skill file: busy'))
    expect(disk.entries.get('/elsewhere/notes.md')).toBe('# Notes')
    expect(onChanged).toHaveBeenCalledTimes(1)
  })

  it('closing only calls onClose', async () => {
    open()
    await loaded()
    fireEvent.click(screen.getByRole('button', { name: 'Close' }))
    expect(onClose).toHaveBeenCalledTimes(1)
  })
})
