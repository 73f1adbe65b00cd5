import { act, fireEvent, render, screen, waitFor } from '@testing-library/react'
import i18n from '@core/i18n'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import { useAppStore } from '@core/store'
import type { ToolInfo } from '@core/types'
import { playgroundStorageKeys, projectSkillsDir, readSavedProjects, SAVED_PROJECTS_KEY } from './pageModel'
import type { PlaygroundSkill } from './types'

vi.mock('./PlaygroundSession', () => ({
  PlaygroundSession: ({ skills }: { skills: PlaygroundSkill[] }) => (
    <div data-testid="session">{skills.map((s) => `${s.name}@${s.path}`).join(',')}</div>
  ),
}))
const { PlaygroundPage } = await import('./PlaygroundPage')

const tool = (id: string, name: string, installed = true): ToolInfo => ({
  id,
  name,
  installed,
  config_path: `/h/.${id}`,
  skills_path: `/h/.${id}/skills`,
  skills_count: 0,
})
const dir = (path: string, entries: [string, boolean][]) => ({
  name: path.split('/').pop(),
  path,
  is_dir: true,
  children: entries.map(([name, isDir]) => ({ name, path: `${path}/${name}`, is_dir: isDir, children: isDir ? [] : null })),
})

let bridge: FakeBridge
beforeEach(async () => {
  await i18n.changeLanguage('en')
  localStorage.clear()
  bridge = installFakeBridge()
  bridge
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

test.each([
  ['/p', 'claude', '/h/.claude', '/p/.claude/skills'],
  ['D:/work/app/', 'windsurf', '', 'D:/work/app/.windsurf/rules'],
  ['D:/work/app', 'opencode', '/h/.config/opencode', 'D:/work/app/.opencode/skills'],
  ['D:/work/app', 'aider', 'C:\\Users\\u\\.aider', 'D:/work/app/.aider/skills'],
  ['D:/work/app', 'aider', '/home/u/.aider/', 'D:/work/app/.aider/skills'],
  ['/p', 'kiro', '', '/p/.claude/skills'],
])('projectSkillsDir(%s, %s, %s)', (project, toolId, configPath, expected) => {
  expect(projectSkillsDir(project, toolId, configPath)).toBe(expected)
})

test('saved projects that are not JSON give none', () => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => {})
  localStorage.setItem(SAVED_PROJECTS_KEY, '{oops')
  expect(readSavedProjects()).toEqual([])
  expect(error.mock.calls[0][0]).toBe('Failed to parse projects:')
  error.mockRestore()
})
