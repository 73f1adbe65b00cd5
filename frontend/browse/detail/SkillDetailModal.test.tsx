import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react'
import i18n from '../../core/i18n'
import { useAppStore } from '../../core/store'
import { installFakeBridge, type FakeBridge } from '../../core/testing/fakeBridge'
import type { CatalogSkill, SkillFilesReply, ToolInfo } from '../../core/types'
import { SkillDetailModal } from './SkillDetailModal'

const tool = (id: string, name: string): ToolInfo => ({ id, name, installed: true, skills_count: 0, config_path: '', skills_path: '' })

const listEntry: CatalogSkill = {
  id: 'sk_1',
  name: 'PDF Toolkit',
  slug: 'pdf-toolkit',
  description: 'Extract text',
  author: 'mira',
  category: 'documentation',
  simple_score: 3.8,
  simple_rating: 'A',
  github_stars: 250,
  repo_url: 'https://github.com/mira/agent-skills',
}
const full: CatalogSkill = { ...listEntry, description_zh: '提取文本', tags: ['pdf', 'forms'], skill_md_raw: '# PDF Toolkit\n', skill_path: 'skills/pdf-toolkit' }

const files: SkillFilesReply = {
  tree: [
    { type: 'file', name: 'SKILL.md', path: 'SKILL.md', size: 1536 } as never,
    {
      type: 'folder',
      name: 'scripts',
      path: 'scripts',
      children: [
        { type: 'file', name: 'run.sh', path: 'scripts/run.sh', size: 10 } as never,
        { type: 'folder', name: 'lib', path: 'scripts/lib', children: [{ type: 'file', name: 'util.sh', path: 'scripts/lib/util.sh' }] },
      ],
    },
  ],
  repo_url: 'https://github.com/mira/agent-skills',
  branch: 'main',
  skill_path: 'skills/pdf-toolkit',
  stats: { total_files: 3 },
}

let bridge: FakeBridge
beforeEach(async () => {
  await i18n.changeLanguage('en')
  bridge = installFakeBridge()
  bridge
    .on('get_skill_detail', { skill: full })
    .on('get_catalog', { skills: [] })
    .on('get_skill_files', files)
    .on('get_remote_file_content', ({ rawUrl }: { rawUrl: string }) => `text of ${rawUrl.split('/').pop()}`)
    .on('install_skill_files', ({ toolIds }: { toolIds: string[] }) => toolIds.map((t) => `/home/${t}`))
  useAppStore.setState({ tools: [tool('claude', 'Claude Code'), tool('cursor', 'Cursor')], selectedToolIds: ['claude', 'cursor'], installTarget: 'personal', projectPath: null, toast: null })
})
afterEach(() => bridge.uninstall())

const toast = () => useAppStore.getState().toast

it('shows the opener record at once and the full record once loaded', async () => {
  render(<SkillDetailModal skill={listEntry} onClose={() => {}} />)
  expect(screen.getByRole('heading', { name: 'PDF Toolkit' })).toBeInTheDocument()
  expect(screen.getByTestId('detail-rating')).toHaveClass('rating-a')
  expect(await screen.findByText('pdf')).toBeInTheDocument()
  expect(screen.getByText('250 stars')).toBeInTheDocument()
  expect(screen.getByText('3.8')).toBeInTheDocument()
  expect(bridge.callsOf('get_skill_detail')[0].args).toEqual({ slug: 'pdf-toolkit' })
  expect(bridge.callsOf('get_skill_files')).toHaveLength(0)
})

it('a failed detail load keeps the opener record and says so', async () => {
  bridge.on('get_skill_detail', () => {
    throw 'Failed to get skill detail: offline'
  })
  vi.spyOn(console, 'error').mockImplementation(() => {})
  render(<SkillDetailModal skill={listEntry} onClose={() => {}} />)
  await waitFor(() => expect(toast()).toMatchObject({ message: 'Failed to load skill details', type: 'error' }))
  fireEvent.click(screen.getByRole('button', { name: 'SKILL.md' }))
  expect(screen.getByText('SKILL.md content not available')).toBeInTheDocument()
})

async function openFiles() {
  await screen.findByText('pdf')
  fireEvent.click(screen.getByRole('button', { name: 'Files' }))
  await screen.findByText('3/3 selected')
}

it('ticks every file on arrival; the all-or-none button and folder boxes change the ticks', async () => {
  render(<SkillDetailModal skill={listEntry} onClose={() => {}} />)
  await openFiles()
  expect(screen.getByText('1.5K')).toBeInTheDocument()
  fireEvent.click(screen.getByRole('button', { name: 'None' }))
  expect(screen.getByText('0/3 selected')).toBeInTheDocument()
  fireEvent.click(screen.getByRole('checkbox', { name: 'scripts' }))
  expect(screen.getByText('2/3 selected')).toBeInTheDocument()
  expect(screen.getByRole('checkbox', { name: 'scripts' })).toHaveAttribute('aria-checked', 'true')
  fireEvent.click(screen.getByRole('checkbox', { name: 'util.sh' }))
  expect(screen.getByRole('checkbox', { name: 'scripts' })).toHaveAttribute('aria-checked', 'mixed')
  expect(screen.getByRole('checkbox', { name: 'lib' })).toHaveAttribute('aria-checked', 'false')
  fireEvent.click(screen.getByRole('checkbox', { name: 'scripts' }))
  expect(screen.getByText('2/3 selected')).toBeInTheDocument()
  fireEvent.click(screen.getByRole('checkbox', { name: 'scripts' }))
  expect(screen.getByText('0/3 selected')).toBeInTheDocument()
  expect(screen.getByRole('button', { name: 'All' })).toBeInTheDocument()
})

it('previews a file through the raw address of the reply', async () => {
  render(<SkillDetailModal skill={listEntry} onClose={() => {}} />)
  await openFiles()
  fireEvent.click(screen.getByRole('button', { name: 'run.sh' }))
  expect(await screen.findByText(/text of run\.sh/)).toBeInTheDocument()
  expect(bridge.callsOf('get_remote_file_content')[0].args).toEqual({
    rawUrl: 'https://raw.githubusercontent.com/mira/agent-skills/main/skills/pdf-toolkit/scripts/run.sh',
  })
})

async function confirmInstall() {
  fireEvent.click(within(screen.getByTestId('skill-detail')).getAllByRole('button', { name: /^Install$/ }).at(-1)!)
  const panel = await screen.findByTestId('install-confirm')
  await act(async () => {
    fireEvent.click(within(panel).getByRole('button', { name: 'Install' }))
  })
}

it('installs only the ticked files, in tick order, into the selected tools', async () => {
  const onClose = vi.fn()
  render(<SkillDetailModal skill={listEntry} onClose={onClose} />)
  await openFiles()
  fireEvent.click(screen.getByRole('button', { name: 'None' }))
  fireEvent.click(screen.getByRole('checkbox', { name: 'util.sh' }))
  fireEvent.click(screen.getByRole('checkbox', { name: 'SKILL.md' }))
  await confirmInstall()
  await waitFor(() => expect(onClose).toHaveBeenCalled())
  expect(bridge.callsOf('install_skill_files')[0].args).toEqual({
    files: [
      ['scripts/lib/util.sh', 'text of util.sh'],
      ['SKILL.md', 'text of SKILL.md'],
    ],
    skillName: 'pdf-toolkit',
    toolIds: ['claude', 'cursor'],
  })
  expect(toast()).toMatchObject({ message: 'Installed 2 file(s) to 2 tool(s)', type: 'success' })
})
