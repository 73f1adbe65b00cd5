import { fireEvent, render, screen, waitFor } from '@testing-library/react'
import i18n from '@core/i18n'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import { ImportSkillsDialog } from './ImportSkillsDialog'
import { fakeDisk, type FakeDisk } from './testing/fakeDisk'

const SRC = '/h/.claude/skills'
const DEST = '/p/.claude/skills'

let bridge: FakeBridge
let disk: FakeDisk
let onClose: ReturnType<typeof vi.fn<() => void>>
let onImported: ReturnType<typeof vi.fn<() => void>>

function open(sourcePath = SRC) {
  onClose = vi.fn<() => void>()
  onImported = vi.fn<() => void>()
  render(<ImportSkillsDialog sourcePath={sourcePath} destPath={DEST} toolName="Claude Code" onClose={onClose} onImported={onImported} />)
}

const importButton = () => screen.getByRole('button', { name: /^Import/ })
const pickRow = (name: string) => fireEvent.click(screen.getByRole('button', { name: new RegExp(`^${name}`) }))
const listed = () => waitFor(() => expect(screen.getByText(/selected$/)).toBeInTheDocument())
const copiedOrder = () => bridge.callsOf('copy_skill').map((c) => (c.args as { sourcePath: string }).sourcePath)

beforeEach(async () => {
  await i18n.changeLanguage('en')
  bridge = installFakeBridge()
  disk = fakeDisk(bridge, {
    [`${SRC}/alpha/SKILL.md`]: 'a',
    [`${SRC}/beta/SKILL.md`]: 'b',
    [`${SRC}/gamma.md`]: 'c',
    [`${SRC}/not-a-skill/readme.txt`]: 'x',
  })
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  bridge.uninstall()
  vi.restoreAllMocks()
})

it('an empty or missing source shows its path and nothing to import', async () => {
  open('/h/.claude/nothing')
  await waitFor(() => expect(screen.getByText('No personal skills found')).toBeInTheDocument())
  expect(screen.getByText('/h/.claude/nothing')).toBeInTheDocument()
  expect(importButton()).toHaveTextContent(/^Import$/)
  expect(importButton()).toBeDisabled()
})

it('a failed listing says so', async () => {
  bridge.on('list_skills_in_dir', () => {
    throw 'denied'
  })
  open()
  await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent('Failed to load personal skills'))
  expect(console.error).toHaveBeenCalledWith('Failed to load skills:', 'denied')
})

it('select all, deselect all, and the counts on the bar and button', async () => {
  open()
  await listed()
  expect(screen.getByText('0 of 3 selected')).toBeInTheDocument()
  pickRow('beta')
  fireEvent.click(screen.getByRole('button', { name: 'Select All' }))
  expect(screen.getByText('3 of 3 selected')).toBeInTheDocument()
  expect(importButton()).toHaveTextContent('Import (3)')
  fireEvent.click(screen.getByRole('button', { name: 'Deselect All' }))
  expect(importButton()).toBeDisabled()
  pickRow('alpha')
  pickRow('gamma')
  expect(importButton()).toHaveTextContent('Import (2)')
})

it('copies in the order picked, reports the import, then asks to close', async () => {
  open()
  await listed()
  for (const name of ['gamma', 'alpha', 'beta']) pickRow(name)
  fireEvent.click(importButton())
  await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1))
  expect(copiedOrder()).toEqual([`${SRC}/gamma.md`, `${SRC}/alpha`, `${SRC}/beta`])
  expect(bridge.callsOf('copy_skill')[0].args).toEqual({ sourcePath: `${SRC}/gamma.md`, destDir: DEST })
  expect(onImported).toHaveBeenCalledTimes(1)
  expect(disk.list(DEST)).toEqual(['alpha', 'beta', 'gamma.md'])
})

it('a run with failures reports them, keeps the selection, and a retry reports the copied ones as present', async () => {
  disk.entries.set(`${DEST}/beta`, null)
  open()
  await listed()
  pickRow('alpha')
  pickRow('beta')
  fireEvent.click(importButton())
  await waitFor(() => expect(screen.getByRole('alert')).toBeInTheDocument())
  expect(screen.getByRole('alert').textContent).toBe("Some imports failed:\nbeta: Skill 'beta' already exists in destination")
  expect(onImported).toHaveBeenCalledTimes(1)
  expect(onClose).not.toHaveBeenCalled()
  expect(screen.getByText('2 of 3 selected')).toBeInTheDocument()

  fireEvent.click(importButton())
  await waitFor(() => expect(screen.getByRole('alert').textContent).toMatch(/alpha: Skill 'alpha' already exists/))
  expect(onImported).toHaveBeenCalledTimes(1)
  expect(onClose).not.toHaveBeenCalled()
})

it('shows progress while copying and closes from the backdrop but not from inside', async () => {
  let release!: () => void
  bridge.on('copy_skill', () => new Promise<void>((r) => (release = r)))
  open()
  await listed()
  pickRow('alpha')
  fireEvent.click(importButton())
  await waitFor(() => expect(importButton()).toHaveTextContent('Importing... (0/1)'))
  expect(importButton()).toBeDisabled()
  fireEvent.click(screen.getByRole('dialog'))
  expect(onClose).not.toHaveBeenCalled()
  fireEvent.click(screen.getByTestId('import-backdrop'))
  expect(onClose).toHaveBeenCalledTimes(1)
  release()
  await waitFor(() => expect(onImported).toHaveBeenCalledTimes(1))
})
