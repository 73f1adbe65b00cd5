import { act, fireEvent, render, screen, waitFor, within, configure } from '@testing-library/react'
import i18n from '../../core/i18n'
import { useAppStore } from '../../core/store'
import { installFakeBridge, type FakeBridge } from '../../core/testing/fakeBridge'
import type { CatalogSkill, SkillFilesReply, ToolInfo } from '../../core/types'
import { getGitHubApiUrl, getGitHubRawUrl } from '../../core/api/buildSettings'
import { createFakeFetch, jsonResponse, textResponse } from '../../test/fakeFetch'
import { SkillDetailModal } from './SkillDetailModal'

// Each test walks through several renders of a whole dialog; a loaded machine needs the room.
vi.setConfig({ testTimeout: 30_000 })
configure({ asyncUtilTimeout: 15_000 })

// A stand-in for the playground: it shows what it was given and offers its two buttons.
vi.mock('../../workspace/playground/PlaygroundSession', () => ({
  PlaygroundSession: ({ skills, onClose, onInstall }: { skills: unknown[]; onClose: () => void; onInstall: () => void }) => (
    <div data-testid="playground">
      <pre>{JSON.stringify(skills)}</pre>
      <button onClick={onClose}>Leave playground</button>
      <button onClick={onInstall}>Install from playground</button>
    </div>
  ),
}))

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

it.each([
  ['no tree', { repo_url: '', branch: 'main' }],
  ['a null tree', { tree: null }],
  ['a tree that is an object', { tree: { 'SKILL.md': {} } }],
  ['a null node', { tree: [null] }],
  ['a node without a path', { tree: [{ type: 'file', name: 'SKILL.md' }] }],
  ['children that are no list', { tree: [{ type: 'folder', name: 'a', path: 'a', children: 'b' }] }],
  ['an error body', { error: 'Internal Server Error' }],
])('a file list with %s reads as a failed load', async (_, reply) => {
  bridge.on('get_skill_files', reply)
  vi.spyOn(console, 'error').mockImplementation(() => {})
  render(<SkillDetailModal skill={listEntry} onClose={() => {}} />)
  await screen.findByText('pdf')
  fireEvent.click(screen.getByRole('button', { name: 'Files' }))
  expect(await screen.findByText('Failed to load file structure')).toBeInTheDocument()
  expect(toast()).toMatchObject({ message: 'Failed to load file structure', type: 'error' })
  expect(screen.getByRole('heading', { name: 'PDF Toolkit' })).toBeInTheDocument()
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
  expect(toast()).toMatchObject({ message: 'Installed 2 files to 2 tools', type: 'success' })
})

it('a related skill replaces the shown one, back on the overview with its own file list', async () => {
  const other: CatalogSkill = { ...full, id: 'sk_2', slug: 'pdf-forms', name: 'PDF Forms', tags: ['forms'] }
  bridge
    .on('get_catalog', { skills: [full, other] })
    .on('get_skill_detail', ({ slug }: { slug: string }) => ({ skill: slug === 'pdf-forms' ? other : full }))
  render(<SkillDetailModal skill={listEntry} onClose={() => {}} />)
  await openFiles()
  fireEvent.click(screen.getByRole('button', { name: 'Overview' }))
  fireEvent.click(await screen.findByRole('button', { name: 'PDF Forms' }))
  expect(await screen.findByRole('heading', { name: 'PDF Forms' })).toBeInTheDocument()
  await screen.findByText('forms')
  fireEvent.click(screen.getByRole('button', { name: 'Files' }))
  await screen.findByText('3/3 selected')
  expect(bridge.callsOf('get_skill_files').map((c) => c.args)).toEqual([{ skillId: 'sk_1' }, { skillId: 'sk_2' }])
})

it('Escape closes the install confirmation only; no tool chosen disables Install', async () => {
  const onClose = vi.fn()
  render(<SkillDetailModal skill={listEntry} onClose={onClose} />)
  await screen.findByText('pdf')
  fireEvent.click(within(screen.getByTestId('skill-detail')).getAllByRole('button', { name: /^Install$/ }).at(-1)!)
  const panel = await screen.findByTestId('install-confirm')
  fireEvent.keyDown(panel, { key: 'Escape' })
  await waitFor(() => expect(screen.queryByTestId('install-confirm')).toBeNull())
  expect(onClose).not.toHaveBeenCalled()
  act(() => useAppStore.setState({ selectedToolIds: [] }))
  expect(within(screen.getByTestId('skill-detail')).getAllByRole('button', { name: /^Install$/ }).at(-1)).toBeDisabled()
  fireEvent.keyDown(screen.getByTestId('skill-detail'), { key: 'Escape' })
  expect(onClose).toHaveBeenCalled()
})

it('the repository button opens only an https address, and is hidden without one', async () => {
  bridge.on('plugin:shell|open', null)
  const { unmount } = render(<SkillDetailModal skill={listEntry} onClose={() => {}} />)
  fireEvent.click(await screen.findByRole('button', { name: 'View on GitHub' }))
  await waitFor(() => expect(bridge.callsOf('plugin:shell|open')[0].args).toEqual({ path: 'https://github.com/mira/agent-skills' }))
  unmount()
  bridge.on('get_skill_detail', { skill: { ...full, repo_url: 'file:///etc/passwd' } })
  render(<SkillDetailModal skill={listEntry} onClose={() => {}} />)
  await screen.findByText('pdf')
  expect(screen.queryByRole('button', { name: 'View on GitHub' })).toBeNull()
})

it('Try opens the playground with the shown skill; its Install closes it and runs the install at once', async () => {
  useAppStore.setState({ selectedToolIds: [] })
  const onClose = vi.fn()
  render(<SkillDetailModal skill={listEntry} onClose={onClose} />)
  await screen.findByText('pdf')
  fireEvent.click(screen.getByRole('button', { name: 'Try' }))
  const playground = await screen.findByTestId('playground')
  expect(JSON.parse(within(playground).getByText(/pdf-toolkit/).textContent!)).toEqual([
    { id: 'sk_1', name: 'PDF Toolkit', slug: 'pdf-toolkit', content: '# PDF Toolkit\n' },
  ])
  fireEvent.click(within(playground).getByRole('button', { name: 'Leave playground' }))
  expect(screen.queryByTestId('playground')).toBeNull()
  expect(screen.getByTestId('skill-detail')).toBeInTheDocument()

  fireEvent.click(screen.getByRole('button', { name: 'Try' }))
  fireEvent.click(await screen.findByRole('button', { name: 'Install from playground' }))
  await waitFor(() => expect(toast()).toMatchObject({ message: 'Please select at least one tool', type: 'warning' }))
  expect(screen.queryByTestId('playground')).toBeNull()
  expect(screen.queryByTestId('install-confirm')).toBeNull()
  expect(onClose).not.toHaveBeenCalled()
})

describe('installing from the repository', () => {
  const listing = `${getGitHubApiUrl()}/repos/mira/agent-skills/contents/skills/pdf-toolkit?ref=main`
  const skillMd = `${getGitHubRawUrl()}/mira/agent-skills/main/skills/pdf-toolkit/SKILL.md`
  afterEach(() => {
    vi.unstubAllGlobals()
    vi.unstubAllEnvs()
  })
  const serveGitHub = () => {
    const fake = createFakeFetch()
    vi.stubGlobal('fetch', fake.fetch)
    return fake
  }

  it('a GitHub reply that stalls ends the install with its reason and frees Install; the next install lands', async () => {
    vi.stubEnv('VITE_GITHUB_STALL_MS', '1000')
    serveGitHub()
      .on('GET', listing, () => new Promise<Response>(() => {}), 1)
      .on('GET', listing, jsonResponse(200, [{ type: 'file', name: 'SKILL.md', path: 'skills/pdf-toolkit/SKILL.md' }]))
      .on('GET', skillMd, textResponse(200, '# PDF'))
    const onClose = vi.fn()
    render(<SkillDetailModal skill={listEntry} onClose={onClose} />)
    await screen.findByText('pdf')
    await confirmInstall()
    expect(within(screen.getByTestId('install-confirm')).getByRole('button', { name: 'Installing...' })).toBeDisabled()
    await waitFor(() => expect(toast()).toEqual({ message: 'Installation failed. Please try again. (GitHub sent nothing for 1 second)', type: 'error' }))
    await waitFor(() => expect(screen.queryByTestId('install-confirm')).toBeNull())
    expect(within(screen.getByTestId('skill-detail')).getAllByRole('button', { name: /^Install$/ }).at(-1)).toBeEnabled()
    expect(bridge.callsOf('install_skill_files')).toEqual([])

    await confirmInstall()
    await waitFor(() => expect(onClose).toHaveBeenCalled())
    expect(bridge.callsOf('install_skill_files')[0].args).toEqual({ files: [['SKILL.md', '# PDF']], skillName: 'pdf-toolkit', toolIds: ['claude', 'cursor'] })
  })

  it('closed during an install, the dialog is gone at once; the install still reports but closes nothing more', async () => {
    serveGitHub().on('GET', listing, jsonResponse(200, [{ type: 'file', name: 'SKILL.md', path: 'skills/pdf-toolkit/SKILL.md' }])).on('GET', skillMd, textResponse(200, '# PDF'))
    let finish: (paths: string[]) => void = () => {}
    bridge.on('install_skill_files', () => new Promise((resolve) => (finish = resolve)))
    const onClose = vi.fn()
    const view = render(<SkillDetailModal skill={listEntry} onClose={onClose} />)
    await screen.findByText('pdf')
    await confirmInstall()
    await waitFor(() => expect(bridge.callsOf('install_skill_files')).toHaveLength(1))
    // The page closes the dialog (and may open another) while the install runs.
    view.unmount()
    await act(async () => finish(['/home/claude']))
    await waitFor(() => expect(toast()).toEqual({ message: 'Installed "PDF Toolkit" to 2 tools', type: 'success' }))
    expect(onClose).not.toHaveBeenCalled()
  })

  it('closed while it fetches from GitHub, the install goes on: its request is not cancelled, its files are written and it reports', async () => {
    let aborted = false
    let answer: (reply: Response) => void = () => {}
    const listingReply = new Promise<Response>((resolve) => (answer = resolve))
    const github = serveGitHub().on('GET', listing, () => listingReply).on('GET', skillMd, textResponse(200, '# PDF'))
    vi.stubGlobal('fetch', (url: RequestInfo | URL, init?: RequestInit) => {
      init?.signal?.addEventListener('abort', () => (aborted = true))
      return github.fetch(url, init)
    })
    const view = render(<SkillDetailModal skill={listEntry} onClose={() => {}} />)
    await screen.findByText('pdf')
    await confirmInstall()
    await waitFor(() => expect(within(screen.getByTestId('install-confirm')).getByRole('button', { name: 'Installing...' })).toBeDisabled())
    view.unmount()
    expect(aborted).toBe(false)
    await act(async () => answer(jsonResponse(200, [{ type: 'file', name: 'SKILL.md', path: 'skills/pdf-toolkit/SKILL.md' }])))
    await waitFor(() => expect(toast()).toEqual({ message: 'Installed "PDF Toolkit" to 2 tools', type: 'success' }))
    expect(bridge.callsOf('install_skill_files')).toHaveLength(1)
  })
})
