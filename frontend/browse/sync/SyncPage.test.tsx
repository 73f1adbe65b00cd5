import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react'
import i18n from '@core/i18n'
import { useAppStore } from '@core/store'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import type { InstalledSkill, ToolInfo } from '@core/types'
import { SyncPage } from './SyncPage'

const tool = (id: string, name: string, installed = true): ToolInfo => ({
  id,
  name,
  installed,
  config_path: `/h/.${id}`,
  skills_path: `/h/.${id}/skills`,
  skills_count: 0,
})
const TOOLS = [tool('claude', 'Claude Code'), tool('cursor', 'Cursor'), tool('codex', 'Codex'), tool('zed', 'Zed', false)]
const skill = (name: string, path: string, tool_id = 'claude'): InstalledSkill => ({ name, path, description: null, author: null, tool_id })

let bridge: FakeBridge
let lists: Record<string, InstalledSkill[]>

beforeEach(async () => {
  await i18n.changeLanguage('en')
  useAppStore.setState({ tools: TOOLS, toast: null })
  lists = {
    claude: [skill('Alpha', '/h/.claude/skills/alpha'), skill('Beta', '/h/.claude/skills/beta'), skill('Gamma', '/h/.claude/skills/gamma.md')],
    cursor: [skill('beta', '/h/.cursor/skills/beta', 'cursor')],
    codex: [skill('Someone', '/h/.codex/skills/gamma', 'codex')],
  }
  bridge = installFakeBridge()
    .on('get_installed_skills', ({ toolId }: { toolId: string }) => lists[toolId] ?? [])
    .on('read_skill_content', ({ skillPath }: { skillPath: string }) => `text of ${skillPath}`)
    .on('install_skill', ({ toolIds }: { toolIds: string[] }) => toolIds.map((id) => `/h/.${id}/skills/x/SKILL.md`))
    .on('detect_tools', TOOLS)
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  bridge.uninstall()
  vi.restoreAllMocks()
})

// Tool rows by card and id: role queries over the whole page are slow on a loaded machine.
const row = (card: string, toolId: string) => {
  const found = document.querySelector(`[data-testid=${card}] [data-tool=${toolId}]`)
  if (!found) throw new Error(`no ${toolId} row in ${card}`)
  return found
}
const source = (toolId: string) => row('source-card', toolId)
const target = (toolId: string) => row('target-card', toolId)

async function chooseCopy(targets: string[]) {
  render(<SyncPage />)
  fireEvent.click(source('claude'))
  await screen.findByText('3 of 3 selected')
  for (const id of targets) fireEvent.click(target(id))
  await waitFor(() => expect(screen.getByTestId('sync-button')).toBeEnabled())
}

describe('copy mode', () => {
  it('shows the two-tools notice with fewer than two installed tools', () => {
    useAppStore.setState({ tools: [tool('claude', 'Claude Code'), tool('zed', 'Zed', false)] })
    render(<SyncPage />)
    expect(screen.getByText('You need at least 2 tools installed to sync')).toBeInTheDocument()
    expect(screen.getByText('Currently detected: Claude Code')).toBeInTheDocument()
  })

  it('reports conflicts by name and by folder name before anything is written', async () => {
    await chooseCopy(['cursor', 'codex'])
    const box = await screen.findByTestId('conflicts')
    expect(within(box).getByText('2 conflicts detected')).toBeInTheDocument()
    const lines = within(box).getAllByTestId('conflict-line').map((l) => l.textContent)
    expect(lines).toEqual(['"Beta" exists in Cursor', '"Gamma" exists in Codex · folder gamma holds "Someone"'])
    expect(bridge.callsOf('install_skill')).toEqual([])

    fireEvent.click(screen.getByRole('button', { name: /Preview/ }))
    const dialog = screen.getByRole('dialog', { name: 'SYNC PREVIEW' })
    expect(within(dialog).getByText('2 skills will be overwritten')).toBeInTheDocument()
    expect(within(dialog).getByText('Syncing 3 skills from Claude Code to Cursor, Codex')).toBeInTheDocument()
  })

  it('copies one skill at a time into all targets and counts a failed skill once', async () => {
    bridge.on('install_skill', ({ skillName }: { skillName: string }) => {
      if (skillName === 'Beta') throw 'Failed to write skill file: disk full'
      return []
    })
    await chooseCopy(['codex', 'cursor'])
    fireEvent.click(screen.getByTestId('sync-button'))
    await waitFor(() => expect(useAppStore.getState().toast).toEqual({ message: 'Synced 2 skills, 1 failed', type: 'warning' }))
    expect(bridge.callsOf('install_skill').map((c) => c.args)).toEqual([
      { skillContent: 'text of /h/.claude/skills/alpha', skillName: 'Alpha', toolIds: ['codex', 'cursor'] },
      { skillContent: 'text of /h/.claude/skills/beta', skillName: 'Beta', toolIds: ['codex', 'cursor'] },
      { skillContent: 'text of /h/.claude/skills/gamma.md', skillName: 'Gamma', toolIds: ['codex', 'cursor'] },
    ])
    expect(bridge.callsOf('detect_tools')).toHaveLength(1)
    expect(console.error).toHaveBeenCalledWith('Failed to sync skill Beta:', 'Failed to write skill file: disk full')
  })

  it('reports the copies it made when the tool refresh afterwards fails', async () => {
    bridge.on('detect_tools', () => {
      throw 'Cannot find home directory'
    })
    await chooseCopy(['cursor'])
    fireEvent.click(screen.getByRole('button', { name: /Preview/ }))
    fireEvent.click(screen.getByRole('button', { name: /Confirm Sync/ }))
    await waitFor(() => expect(useAppStore.getState().toast).toEqual({ message: 'Synced 3 skills to 1 tool', type: 'success' }))
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument()
    expect(console.error).toHaveBeenCalledWith('Failed to refresh tools after sync:', 'Cannot find home directory')
  })

  it('copies only the first of two chosen skills that map to one folder', async () => {
    lists.claude = [skill('My Skill', '/h/.claude/skills/one'), skill('my-skill', '/h/.claude/skills/two')]
    render(<SyncPage />)
    fireEvent.click(source('claude'))
    await screen.findByText('2 of 2 selected')
    fireEvent.click(target('cursor'))
    expect(await screen.findByTestId('folder-clashes')).toHaveTextContent('"My Skill", "my-skill" share the folder my-skill')
    fireEvent.click(screen.getByRole('button', { name: /Preview/ }))
    expect(within(screen.getByRole('dialog')).getByText('Not copied: its folder my-skill is written by "My Skill"')).toBeInTheDocument()
    fireEvent.click(screen.getByRole('button', { name: /Confirm Sync/ }))
    await waitFor(() => expect(useAppStore.getState().toast).toEqual({ message: 'Synced 1 skill, 1 failed', type: 'warning' }))
    expect(bridge.callsOf('install_skill').map((c) => (c.args as { skillName: string }).skillName)).toEqual(['My Skill'])
  })

  it('drops a late answer for a source the user has since changed', async () => {
    let answerClaude: (v: InstalledSkill[]) => void = () => {}
    bridge.on('get_installed_skills', ({ toolId }: { toolId: string }) =>
      toolId === 'claude' ? new Promise<InstalledSkill[]>((r) => (answerClaude = r)) : lists[toolId],
    )
    render(<SyncPage />)
    fireEvent.click(source('claude'))
    fireEvent.click(source('cursor'))
    await screen.findByText('1 of 1 selected')
    await act(async () => answerClaude(lists.claude))
    expect(screen.getByText('1 of 1 selected')).toBeInTheDocument()
    expect(within(screen.getByTestId('source-skills')).getAllByRole('checkbox').map((c) => c.textContent)).toEqual(['beta'])
  })

  it('choosing a target as the source removes it from the targets', async () => {
    await chooseCopy(['cursor', 'codex'])
    fireEvent.click(source('cursor'))
    await screen.findByText('1 of 1 selected')
    expect(screen.getByTestId('sync-button')).toHaveTextContent('Sync 1 Skill to 1 Tool')
    expect(document.querySelector('[data-testid=target-card] [data-tool=cursor]')).toBeNull()
    expect(target('claude')).toHaveAttribute('role', 'checkbox')
  })
})

describe('compare mode', () => {
  it('lists what only one tool has and what both have, keeping the choices across modes', async () => {
    render(<SyncPage />)
    fireEvent.click(source('claude'))
    await screen.findByText('3 of 3 selected')
    fireEvent.click(screen.getByRole('button', { name: 'Compare' }))
    fireEvent.click(row('tool-b-card', 'cursor'))
    await waitFor(() => expect(screen.getByTestId('in-both')).toHaveTextContent('In Both (1)Beta'))
    expect(screen.getByTestId('only-in-a')).toHaveTextContent('Only in Claude Code (2)AlphaGamma')
    expect(screen.getByTestId('only-in-b')).toHaveTextContent('Only in Cursor (0)No skills')
  })
})
