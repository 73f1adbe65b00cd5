import { act, fireEvent, render, screen, within } from '@testing-library/react'
import i18n from '@core/i18n'
import { useAppStore } from '@core/store'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import { BatchInstallDialog } from './BatchInstallDialog'
import { deferred, resetStore, skill, tool } from './testing/fixtures'

const skills = [skill('a'), skill('b'), skill('c')]

// A loaded machine renders slowly; a timed-out test would leave its act scope open.
vi.setConfig({ testTimeout: 20000 })

let bridge: FakeBridge
beforeEach(async () => {
  vi.spyOn(console, 'log').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'warn').mockImplementation(() => {})
  await i18n.changeLanguage('en')
  resetStore({
    tools: [tool('claude'), tool('cursor')],
    selectedToolIds: ['claude', 'cursor'],
    selectionMode: true,
    selectedSkillIds: ['a', 'c'],
  })
  bridge = installFakeBridge()
    .on('detect_tools', [tool('claude'), tool('cursor')])
    .on('install_skill', (args: { skillName: string; toolIds: string[] }) => args.toolIds.map((t) => `/h/.${t}/skills/${args.skillName}/SKILL.md`))
})
afterEach(() => {
  bridge.uninstall()
  vi.restoreAllMocks()
})

function renderDialog(list = skills) {
  const onClose = vi.fn(() => {
    useAppStore.getState().clearSkillSelection()
  })
  const view = render(<BatchInstallDialog skills={list} onClose={onClose} />)
  return { onClose, ...view }
}
const bar = () => screen.getByTestId('batch-bar')
const confirmDialog = () => screen.getByRole('dialog', { name: 'BATCH INSTALL' })
const openConfirm = () => fireEvent.click(within(bar()).getByRole('button', { name: 'Install All' }))
const toast = () => useAppStore.getState().toast

it('renders nothing without a selection', () => {
  useAppStore.setState({ selectedSkillIds: [] })
  renderDialog()
  expect(screen.queryByTestId('batch-bar')).toBeNull()
})

it('counts every selected id but lists and installs only those on view', async () => {
  useAppStore.setState({ selectedSkillIds: ['a', 'gone'] })
  const { onClose } = renderDialog()
  expect(bar()).toHaveTextContent('2 selected')
  openConfirm()
  expect(within(confirmDialog()).getByTestId('batch-chips').textContent).toBe('Skill a')
  fireEvent.click(within(confirmDialog()).getByRole('button', { name: 'Install 2 Skills' }))
  await vi.waitFor(() => expect(onClose).toHaveBeenCalled())
  expect(bridge.callsOf('install_skill').map((c) => (c.args as { skillName: string }).skillName)).toEqual(['skill-a'])
  expect(toast()).toEqual({ message: 'Installed 1 skill successfully', type: 'success' })
  expect(bridge.callsOf('detect_tools')).toHaveLength(1)
  expect(useAppStore.getState()).toMatchObject({ selectedSkillIds: [], selectionMode: false })
})

it('select-all selects the whole list; with all selected it ends selection mode', () => {
  renderDialog()
  fireEvent.click(screen.getByRole('button', { name: 'Select all' }))
  expect(useAppStore.getState().selectedSkillIds).toEqual(['a', 'b', 'c'])
  expect(screen.getByTestId('all-selected')).toBeInTheDocument()
  fireEvent.click(screen.getByRole('button', { name: 'Deselect all' }))
  expect(useAppStore.getState()).toMatchObject({ selectedSkillIds: [], selectionMode: false })
  expect(screen.queryByTestId('batch-bar')).toBeNull()
})

it.each([
  [
    'one of two failing',
    ['a', 'c'],
    ['c'],
    { message: 'Installed 1, failed 1 · Failed: Skill c', type: 'warning' },
  ],
  [
    'every skill failing',
    ['a', 'c'],
    ['a', 'c'],
    { message: 'Installed 0, failed 2 · Failed: Skill a, Skill c', type: 'warning' },
  ],
  ['four succeeding', ['a', 'b', 'c', 'd'], [], { message: 'Installed 4 skills successfully', type: 'success' }],
])('%s: one summary toast, never a failed skill counted as installed', async (_name, selected, failing, expected) => {
  useAppStore.setState({ selectedSkillIds: selected })
  bridge.on('install_skill', (args: { skillName: string }) => {
    if (failing.some((id) => args.skillName === `skill-${id}`)) throw 'Failed to write skill file: denied'
    return ['/x']
  })
  const { onClose } = renderDialog([...skills, skill('d')])
  openConfirm()
  fireEvent.click(within(confirmDialog()).getByRole('button', { name: /^Install \d Skills$/ }))
  await vi.waitFor(() => expect(onClose).toHaveBeenCalled())
  expect(bridge.callsOf('install_skill')).toHaveLength(selected.length)
  expect(toast()).toEqual(expected)
})

it('names files left out of a partial install in the summary', async () => {
  useAppStore.setState({ selectedSkillIds: ['g'] })
  const withRepo = skill('g', { repo_url: 'https://github.com/o/r', skill_path: 'skills/g' })
  bridge.on('install_skill_files', ['/h/.claude/skills/skill-g'])
  const files = [
    { type: 'file', name: 'SKILL.md', path: 'skills/g/SKILL.md', download_url: 'https://raw/o/r/main/skills/g/SKILL.md' },
    { type: 'file', name: 'logo.png', path: 'skills/g/logo.png', download_url: 'https://raw/o/r/main/skills/g/logo.png' },
  ]
  vi.spyOn(globalThis, 'fetch').mockImplementation(async (input) => {
    const url = String(input)
    if (url.includes('/contents/')) return new Response(JSON.stringify(files), { status: 200 })
    if (url.endsWith('.png')) return new Response(new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0, 0, 0, 1]), { status: 200 })
    return new Response('# G', { status: 200 })
  })
  const { onClose } = renderDialog([withRepo])
  openConfirm()
  fireEvent.click(within(confirmDialog()).getByRole('button', { name: 'Install 1 Skill' }))
  await vi.waitFor(() => expect(onClose).toHaveBeenCalled())
  expect(toast()).toEqual({ message: 'Installed 1 skill successfully · Not installed (not text): Skill g/logo.png', type: 'warning' })
})

it('a project install without a folder warns and installs nothing', async () => {
  useAppStore.setState({ installTarget: 'project', projectPath: null })
  renderDialog()
  openConfirm()
  fireEvent.click(within(confirmDialog()).getByRole('button', { name: 'Install 2 Skills' }))
  expect(toast()).toEqual({ message: 'Please select a project folder first', type: 'warning' })
  expect(bridge.callsOf('install_skill')).toHaveLength(0)
  expect(confirmDialog()).toBeInTheDocument()
})

it('installs into the project folder tool by tool', async () => {
  useAppStore.setState({ installTarget: 'project', projectPath: '/work/app', selectedSkillIds: ['a'] })
  bridge.on('install_skill_to_project', (args: { toolId: string }) => `/work/app/.${args.toolId}/skills/skill-a/SKILL.md`)
  const { onClose } = renderDialog()
  openConfirm()
  fireEvent.click(within(confirmDialog()).getByRole('button', { name: 'Install 1 Skill' }))
  await vi.waitFor(() => expect(onClose).toHaveBeenCalled())
  expect(bridge.callsOf('install_skill_to_project').map((c) => c.args)).toEqual([
    { skillContent: '# a', skillName: 'skill-a', projectPath: '/work/app', toolId: 'claude' },
    { skillContent: '# a', skillName: 'skill-a', projectPath: '/work/app', toolId: 'cursor' },
  ])
})

it('with no tool chosen the install button is disabled', () => {
  useAppStore.setState({ selectedToolIds: [] })
  renderDialog()
  openConfirm()
  expect(within(confirmDialog()).getByRole('button', { name: 'Install 2 Skills' })).toBeDisabled()
})

it('a backdrop click during the run closes the confirmation only; the bar shows the run to its end', async () => {
  const first = deferred<unknown>()
  bridge.on('install_skill', () => first.promise)
  const { onClose } = renderDialog()
  openConfirm()
  fireEvent.click(within(confirmDialog()).getByRole('button', { name: 'Install 2 Skills' }))
  fireEvent.click(screen.getByTestId('modal-backdrop'))
  expect(screen.queryByRole('dialog')).toBeNull()
  expect(within(bar()).getByRole('button', { name: 'Installing...' })).toBeDisabled()
  bridge.on('install_skill', ['/x'])
  await act(async () => first.resolve(['/x']))
  await vi.waitFor(() => expect(onClose).toHaveBeenCalled())
  expect(toast()?.message).toBe('Installed 2 skills successfully')
})
