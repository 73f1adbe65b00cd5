import { act, fireEvent, render, screen, waitFor } from '@testing-library/react'
import i18n from '@core/i18n'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import { useAppStore } from '@core/store'
import type { ToolInfo } from '@core/types'
import { playgroundStorageKeys, readSavedProjects, SAVED_PROJECTS_KEY } from './pageModel'
import type { PlaygroundSkill } from './types'

vi.mock('./PlaygroundSession', () => ({
  PlaygroundSession: ({ skills }: { skills: PlaygroundSkill[] }) => (
    <div data-testid="session">{skills.map((s) => `${s.name}@${s.path}`).join(',')}</div>
  ),
}))
const { PlaygroundPage } = await import('./PlaygroundPage')

const tool = (id: string, name: string, installed = true, config = `.${id}`, skills = 'skills'): ToolInfo => ({
  id,
  name,
  installed,
  config_path: `/h/${config}`,
  skills_path: `/h/${config}/${skills}`,
  skills_count: 0,
})
const dir = (path: string, entries: [string, boolean][]) => ({
  name: path.split('/').pop(),
  path,
  is_dir: true,
  children: entries.map(([name, isDir]) => ({ name, path: `${path}/${name}`, is_dir: isDir, children: isDir ? [] : null })),
})

let bridge: FakeBridge
// The folders on disk; listing one that is missing would create it.
let onDisk: Set<string>
beforeEach(async () => {
  onDisk = new Set(['/h/.cursor/skills', '/work/app/.cursor/skills'])
  await i18n.changeLanguage('en')
  localStorage.clear()
  bridge = installFakeBridge()
  bridge
    .on('check_path_exists', (a: { path: string }) => onDisk.has(a.path))
    .on('get_folder_tree', (a: { path: string }) => {
      if (a.path === '/h/.cursor/skills') return dir(a.path, [['zeta', true], ['alpha', true], ['.hidden', true], ['loose.md', false], ['empty', true]])
      if (a.path === '/work/app/.cursor/skills') return dir(a.path, [['alpha', true], ['proj', true]])
      return dir(a.path, [])
    })
    .on('read_file', (a: { path: string }) => {
      if (a.path.includes('/empty/')) throw 'Failed to read file: missing'
      return `# ${a.path}`
    })
  useAppStore.setState({ tools: [tool('aider', 'Aider', false), tool('cursor', 'Cursor'), tool('claude', 'Claude Code')] })
})
afterEach(() => bridge.uninstall())

const rows = () => screen.queryAllByTestId('skill-row').map((r) => r.textContent)

test('the first installed tool is chosen; its skill folders are listed, sorted, without files, dot folders or folders without SKILL.md', async () => {
  localStorage.setItem(playgroundStorageKeys.selectedSkills, JSON.stringify(['/h/.cursor/skills/alpha', '/gone']))
  render(<PlaygroundPage />)
  await waitFor(() => expect(rows()).toEqual(['alphaPersonal', 'zetaPersonal']))
  expect(screen.getByRole('button', { name: 'Cursor' })).toHaveAttribute('aria-pressed', 'true')
  expect(screen.getByTestId('skills-counter')).toHaveTextContent('1/2')
  // A remembered path that is no longer listed is dropped, from storage too.
  await waitFor(() => expect(JSON.parse(localStorage.getItem(playgroundStorageKeys.selectedSkills)!)).toEqual(['/h/.cursor/skills/alpha']))
  expect(localStorage.getItem(playgroundStorageKeys.selectedTool)).toBe('cursor')
  expect(screen.getByTestId('session')).toHaveTextContent('alpha@/h/.cursor/skills/alpha')

  // Select All while searching ticks only the matching ones.
  fireEvent.change(screen.getByRole('textbox', { name: 'Search...' }), { target: { value: 'ZE' } })
  fireEvent.click(screen.getByRole('button', { name: 'Select All' }))
  expect(screen.getByTestId('skills-counter')).toHaveTextContent('1/1')
  expect(screen.getByTestId('session')).toHaveTextContent(/^zeta@/)
}, 20000)

test('project skills come from the chosen saved project; a malformed saved entry is dropped', async () => {
  localStorage.setItem(
    SAVED_PROJECTS_KEY,
    JSON.stringify([
      { path: '/work/app', name: 'app', toolId: 'cursor', hasToolConfig: true, counts: {} },
      { path: 42, name: 'bad', toolId: 'cursor' },
      'junk',
      { path: '/work/other', name: 'other', toolId: 'codex' },
    ]),
  )
  localStorage.setItem(playgroundStorageKeys.skillSources, JSON.stringify({ personal: false, project: true }))
  render(<PlaygroundPage />)
  await waitFor(() => expect(rows()).toEqual(['alphaProjects', 'projProjects']))
  const select = screen.getByRole('combobox')
  expect([...select.querySelectorAll('option')].map((o) => o.textContent)).toEqual(['Select project...', 'app'])
  expect(select).toHaveValue('/work/app')

  // Both sources: same folder name from two places, both listed.
  fireEvent.click(screen.getByRole('button', { name: 'Personal' }))
  await waitFor(() => expect(rows()).toEqual(['alphaPersonal', 'alphaProjects', 'projProjects', 'zetaPersonal']))
  expect(JSON.parse(localStorage.getItem(playgroundStorageKeys.skillSources)!)).toEqual({ personal: true, project: true })

  // A tool without saved projects offers none and lists only personal skills.
  await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Claude Code' })))
  await waitFor(() => expect(screen.getByRole('combobox')).toHaveTextContent('No projects'))
}, 20000)

test('no tools yet: a dash in the rail and the placeholder', () => {
  useAppStore.setState({ tools: [] })
  render(<PlaygroundPage />)
  expect(screen.getByText('—')).toBeInTheDocument()
  expect(screen.getByText('Select a tool to start')).toBeInTheDocument()
  expect(screen.queryByTestId('skills-panel')).toBeNull()
})

const listed = () => bridge.callsOf('get_folder_tree').map((c) => (c.args as { path: string }).path)
const saveProjects = (...entries: [string, string][]) =>
  localStorage.setItem(SAVED_PROJECTS_KEY, JSON.stringify(entries.map(([path, toolId]) => ({ path, name: path.split('/').pop(), toolId }))))
const projectSourceOnly = () => localStorage.setItem(playgroundStorageKeys.skillSources, JSON.stringify({ personal: false, project: true }))

// Detection found these at home in a folder other than the one installs use; a project's folder is still the latter.
test.each([
  ['windsurf', 'Windsurf', '.codeium/windsurf', 'rules', '/work/app/.windsurf/rules'],
  ['kilocode', 'Kilo Code', '.kilo', 'skills', '/work/app/.kilocode/skills'],
  ['roocode', 'RooCode', '.roocode', 'skills', '/work/app/.roo/skills'],
])('%s (%s) found at home in %s lists a project’s skills from the folder installs write to', async (id, name, config, skills, folder) => {
  useAppStore.setState({ tools: [tool(id, name, true, config, skills)] })
  saveProjects(['/work/app', id])
  projectSourceOnly()
  onDisk.add(folder)
  bridge.on('get_folder_tree', (a: { path: string }) => dir(a.path, a.path === folder ? [['lint', true]] : []))
  render(<PlaygroundPage />)
  await waitFor(() => expect(rows()).toEqual(['lintProjects']))
  expect(listed()).toEqual([folder])
})

test('a project is read only while it is saved for the chosen tool and its folder is there', async () => {
  // Remembered from an earlier visit: a project since removed from the list, then a chosen project whose folder is gone.
  saveProjects(['/work/app', 'cursor'], ['/work/gone', 'claude'])
  localStorage.setItem(playgroundStorageKeys.selectedTool, 'cursor')
  localStorage.setItem(playgroundStorageKeys.selectedProject, '/work/old')
  projectSourceOnly()
  render(<PlaygroundPage />)
  await waitFor(() => expect(rows()).toEqual(['alphaProjects', 'projProjects']))
  expect(listed()).toEqual(['/work/app/.cursor/skills'])

  // Another tool: the cursor project is not looked into for it, and the missing folder of its own is not created.
  await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Claude Code' })))
  await waitFor(() => expect(screen.getByRole('combobox')).toHaveValue('/work/gone'))
  await waitFor(() =>
    expect(bridge.callsOf('check_path_exists').map((c) => (c.args as { path: string }).path)).toContain('/work/gone/.claude/skills'),
  )
  await waitFor(() => expect(screen.getByText('No skills installed')).toBeInTheDocument())
  expect(listed()).toEqual(['/work/app/.cursor/skills'])
  expect(localStorage.getItem(playgroundStorageKeys.selectedProject)).toBe('/work/gone')
}, 20000)

test('saved projects that are not JSON give none', () => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => {})
  localStorage.setItem(SAVED_PROJECTS_KEY, '{oops')
  expect(readSavedProjects()).toEqual([])
  expect(error.mock.calls[0][0]).toBe('Failed to parse projects:')
  error.mockRestore()
})
