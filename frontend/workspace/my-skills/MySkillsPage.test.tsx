import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react'
import { createFakeFetch, jsonResponse, textResponse, type FakeFetch } from '../../test/fakeFetch'

vi.mock('@core/tokenVault', () => ({ whenTokensReady: () => Promise.resolve() }))

import i18n from '@core/i18n'
import { getApiBaseUrl } from '@core/api/buildSettings'
import { useAppStore } from '@core/store'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import type { ToolInfo } from '@core/types'
import { MySkillsPage } from './MySkillsPage'
import type { SyncFile, SyncMeta } from './syncClient'

const API = getApiBaseUrl()
const ID = 'us/1'
const ENC = encodeURIComponent(ID)
const tool = (id: string): ToolInfo => ({ id, name: id, installed: true, config_path: `/h/.${id}`, skills_path: `/h/.${id}/skills`, skills_count: 0 })
const TOOLS = [tool('claude'), tool('codex')]
const SKILL = { id: ID, slug: 'notes', name: 'Notes', description: 'About notes', category: 'writing', visibility: 'public', currentVersion: 3, updatedAt: '2026-01-02T00:00:00Z' }
const f = (filepath: string, content_hash: string): SyncFile => ({ filepath, content: 'x', content_hash, file_size: 1 })
const meta = (version: number, skill_id = ID): SyncMeta => ({ skill_id, skill_slug: 'notes', version, synced_at: 't', platform_url: 'u' })

let fake: FakeFetch
let bridge: FakeBridge
let confirmAnswer: boolean
let confirms: string[]
// Folder path → its metadata (null: a folder without metadata).
let disk: Record<string, SyncMeta | null>
let localFiles: SyncFile[]
// Files of the copy the collection leaves out.
let binaryFiles: string[]

// The copy's folder tree, one level per "/": the collected files read as text, the others not.
function treeOf(path: string) {
  type Node = { name: string; is_dir: boolean; children: Node[] | null; content: string | null }
  const root: Node = { name: path.split('/').pop()!, is_dir: true, children: [], content: null }
  const add = (filepath: string, content: string | null) => {
    const parts = filepath.split('/')
    let at = root
    for (const part of parts.slice(0, -1)) {
      let next = at.children!.find((c) => c.name === part)
      if (!next) at.children!.push((next = { name: part, is_dir: true, children: [], content: null }))
      at = next
    }
    at.children!.push({ name: parts.at(-1)!, is_dir: false, children: null, content })
  }
  for (const file of localFiles) add(file.filepath, file.content)
  for (const filepath of binaryFiles) add(filepath, null)
  return root
}

function world({ remoteVersion = 3, remoteFiles = [f('SKILL.md', 'A')], statusFails = false } = {}) {
  fake.on('GET', `${API}/api/user/skills`, jsonResponse(200, { skills: [SKILL] }))
  // A failing status answers once; the next check gets the real one.
  if (statusFails) fake.on('GET', `${API}/api/user/skills/${ENC}/status`, textResponse(503, ''), 1)
  fake.on('GET', `${API}/api/user/skills/${ENC}/status`, jsonResponse(200, { files: remoteFiles, current_version: remoteVersion }))
  fake.on('GET', `${API}/api/user/skills/${ENC}/pull`, jsonResponse(200, { files: [f('SKILL.md', 'A')], version: 3 }))
}

beforeEach(async () => {
  await i18n.changeLanguage('en')
  useAppStore.getState().logout()
  useAppStore.setState({ toast: null, tools: TOOLS, isAuthenticated: true, accessToken: 'a1', refreshToken: 'r1', tokenExpiresAt: Date.now() + 3_600_000 })
  fake = createFakeFetch()
  vi.stubGlobal('fetch', fake.fetch)
  confirmAnswer = true
  confirms = []
  vi.stubGlobal('confirm', (message: string) => {
    confirms.push(message)
    return Promise.resolve(confirmAnswer)
  })
  disk = {}
  localFiles = [f('SKILL.md', 'A')]
  binaryFiles = []
  bridge = installFakeBridge()
    .on('check_path_exists', ({ path }: { path: string }) => path in disk)
    .on('read_sync_meta', ({ path }: { path: string }) => disk[path] ?? null)
    .on('collect_skill_files_for_sync', () => localFiles)
    .on('get_folder_tree', ({ path }: { path: string }) => treeOf(path))
    .on('write_synced_files', null)
    .on('write_sync_meta', ({ path, meta: m }: { path: string; meta: SyncMeta }) => {
      disk[path] = m
      return null
    })
  for (const spy of ['log', 'error'] as const) vi.spyOn(console, spy).mockImplementation(() => {})
})
afterEach(() => {
  bridge.uninstall()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

const card = () => screen.findByTestId('my-skill-card')
const status = async () => (await within(await card()).findByTestId('sync-status')).dataset.status

test.each([
  ['in step', 3, [f('SKILL.md', 'A')], 'in_sync', ''],
  ['a local edit', 3, [f('SKILL.md', 'B')], 'local_changes', '~1 Modified'],
  ['a newer server version', 4, [f('SKILL.md', 'A')], 'remote_changes', ''],
  ['both', 4, [f('SKILL.md', 'A'), f('new.md', 'N')], 'conflict', '+1 Added'],
])('%s: the copy in the second tool shows %s', async (_, remoteVersion, local, expected, changeLine) => {
  disk['/h/.codex/skills/notes'] = meta(3)
  localFiles = local
  world({ remoteVersion })
  render(<MySkillsPage />)
  await waitFor(async () => expect(await status()).toBe(expected))
  const push = within(await card()).getByTitle('Push')
  expect(push).toHaveProperty('disabled', expected === 'in_sync')
  if (changeLine) expect(screen.getByTestId('local-changes').textContent).toContain(changeLine)
  else expect(screen.queryByTestId('local-changes')).toBeNull()
})

test('a failed status check shows the state as unknown, never in sync, and can be checked again', async () => {
  disk['/h/.claude/skills/notes'] = meta(3)
  world({ statusFails: true })
  render(<MySkillsPage />)
  await waitFor(async () => expect(await status()).toBe('unknown'))
  expect(within(await card()).getByTitle('Push')).toHaveProperty('disabled', true)
  fireEvent.click(screen.getByRole('button', { name: 'Check again' }))
  await waitFor(async () => expect(await status()).toBe('in_sync'))
})

test('pull brings the copy that was found up to date, not the first tool folder', async () => {
  disk['/h/.codex/skills/notes'] = meta(2)
  world()
  render(<MySkillsPage />)
  await waitFor(async () => expect(await status()).toBe('remote_changes'))
  fireEvent.click(within(await card()).getByTitle('Pull'))
  await waitFor(() => expect(useAppStore.getState().toast?.message).toBe('Pulled "Notes" successfully'))
  expect(bridge.callsOf('write_synced_files').map((c) => (c.args as { path: string }).path)).toEqual(['/h/.codex/skills/notes'])
  expect(disk['/h/.codex/skills/notes']).toMatchObject({ skill_id: ID, version: 3, platform_url: `${API}/skills/notes` })
  expect(confirms).toEqual([])
})

test.each([
  [false, 0],
  [true, 1],
])('without a copy, a foreign folder in the target is replaced only after a yes (%s)', async (answer, writes) => {
  disk['/h/.claude/skills/notes'] = meta(1, 'someone-else')
  world()
  render(<MySkillsPage />)
  await waitFor(async () => expect(await status()).toBe('not_synced'))
  confirmAnswer = answer
  fireEvent.click(within(await card()).getByTitle('Pull'))
  await waitFor(() => expect(confirms).toHaveLength(1))
  expect(confirms[0]).toContain('/h/.claude/skills/notes')
  await waitFor(() => expect(within(screen.getByTestId('my-skill-card')).getByTitle('Pull')).toHaveProperty('disabled', false))
  expect(bridge.callsOf('write_synced_files')).toHaveLength(writes)
})

test('pull over local changes asks first; a no sends no request', async () => {
  disk['/h/.claude/skills/notes'] = meta(3)
  localFiles = [f('SKILL.md', 'B')]
  world()
  render(<MySkillsPage />)
  await waitFor(async () => expect(await status()).toBe('local_changes'))
  confirmAnswer = false
  fireEvent.click(within(await card()).getByTitle('Pull'))
  await waitFor(() => expect(confirms).toEqual(['Pulling "Notes" replaces your local changes with the server\'s newest files. Continue?']))
  await waitFor(() => expect(within(screen.getByTestId('my-skill-card')).getByTitle('Pull')).toHaveProperty('disabled', false))
  expect(fake.callsTo('/pull')).toEqual([])
})

test.each([
  ['the server reply gives the version', { version: 9 }, 9],
  ['without one, the listed version plus one', { success: true }, 4],
])('push over remote changes asks first; %s', async (_, reply, recorded) => {
  disk['/h/.claude/skills/notes'] = meta(2)
  localFiles = [f('docs\\guide.md', 'B')]
  world()
  fake.on('POST', `${API}/api/user/skills/push`, jsonResponse(200, reply))
  render(<MySkillsPage />)
  await waitFor(async () => expect(await status()).toBe('conflict'))
  fireEvent.click(within(await card()).getByTitle('Push'))
  await waitFor(() => expect(useAppStore.getState().toast?.message).toBe('Pushed "Notes" successfully'))
  expect(confirms).toHaveLength(1)
  expect(JSON.parse(fake.callsTo('/push')[0].body!)).toMatchObject({ skill_id: ID, files: [{ filepath: 'docs/guide.md' }], change_summary: 'Desktop sync', source: 'desktop' })
  expect(disk['/h/.claude/skills/notes']?.version).toBe(recorded)
})

const version = (n: number) => ({ id: `v${n}`, version: n, change_summary: `v${n}`, source: 'web', created_at: '2026-01-01T00:00:00Z', file_count: 1, total_size: 1 })

// Writing such a list would sweep every file of the copy away.
describe.each([
  ['no files', []],
  ['no file list at all', undefined],
  ['no SKILL.md', [f('README.md', 'R')]],
  ['a lower-case skill.md', [f('skill.md', 'A')]],
  ['SKILL.md only in a sub-folder', [f('docs/SKILL.md', 'A')]],
])('a reply with %s is refused, and nothing is touched', (_, files) => {
  const refusal = 'The server sent no SKILL.md for "Notes"; nothing was changed'

  test('pull', async () => {
    disk['/h/.claude/skills/notes'] = meta(2)
    fake.on('GET', `${API}/api/user/skills/${ENC}/pull`, jsonResponse(200, { files, version: 3 }))
    world()
    render(<MySkillsPage />)
    await waitFor(async () => expect(await status()).toBe('remote_changes'))
    fireEvent.click(within(await card()).getByTitle('Pull'))
    await waitFor(() => expect(useAppStore.getState().toast).toMatchObject({ message: refusal, type: 'error' }))
    expect(bridge.callsOf('write_synced_files')).toEqual([])
    expect(bridge.callsOf('write_sync_meta')).toEqual([])
  })

  test('rollback', async () => {
    disk['/h/.claude/skills/notes'] = meta(3)
    fake.on('GET', `${API}/api/user/skills/${ENC}/history?limit=50`, jsonResponse(200, { versions: [version(3), version(2)], total_versions: 2 }))
    fake.on('GET', `${API}/api/user/skills/${ENC}/pull?version=2`, jsonResponse(200, { files, version: 2 }))
    world()
    render(<MySkillsPage />)
    await waitFor(async () => expect(await status()).toBe('in_sync'))
    fireEvent.click(within(await card()).getByRole('button', { name: 'History' }))
    const older = await waitFor(() => {
      const entry = document.querySelector<HTMLElement>('[data-testid=history-entry][data-version="2"]')
      if (!entry) throw new Error('version 2 not listed yet')
      return entry
    })
    fireEvent.click(within(older).getByRole('button', { name: 'Rollback to this version' }))
    await waitFor(() => expect(useAppStore.getState().toast).toMatchObject({ message: refusal, type: 'error' }))
    expect(bridge.callsOf('write_synced_files')).toEqual([])
    expect(bridge.callsOf('write_sync_meta')).toEqual([])
  })
})

test('each comparison opens from its own default pair with nothing expanded, even one whose list came late', async () => {
  const OTHER = { ...SKILL, id: 'us/2', slug: 'other', name: 'Other' }
  let answerFirst!: (r: Response) => void
  fake.on('GET', `${API}/api/user/skills`, jsonResponse(200, { skills: [SKILL, OTHER] }))
  fake.on('GET', `${API}/api/user/skills/${ENC}/versions`, () => new Promise<Response>((resolve) => (answerFirst = resolve)))
  fake.on('GET', `${API}/api/user/skills/us%2F2/versions`, jsonResponse(200, { versions: [version(2), version(1)] }))
  const change = { filepath: 'SKILL.md', status: 'modified', oldContent: 'a\n', newContent: 'b\n' }
  fake.on('GET', (url) => url.includes('/diff?'), () => jsonResponse(200, { changes: [change], summary: { added: 0, modified: 1, deleted: 0 } }))
  render(<MySkillsPage />)
  const [first, second] = await screen.findAllByTestId('my-skill-card')
  fireEvent.click(within(first).getByRole('button', { name: 'Compare' }))
  await waitFor(() => expect(fake.callsTo(`${ENC}/versions`)).toHaveLength(1))
  fireEvent.click(within(second).getByRole('button', { name: 'Compare' }))

  // The second comparison: the user picks another pair and opens a change.
  const from = await screen.findByTestId('diff-from')
  expect((from as HTMLSelectElement).value).toBe('1')
  fireEvent.change(screen.getByTestId('diff-to'), { target: { value: '1' } })
  fireEvent.change(from, { target: { value: '2' } })
  fireEvent.click(await screen.findByRole('button', { name: /SKILL\.md/ }))
  expect(screen.getByRole('button', { name: /SKILL\.md/ })).toHaveAttribute('aria-expanded', 'true')

  // The first list arrives late: its comparison starts afresh.
  await act(async () => answerFirst(jsonResponse(200, { versions: [version(5), version(4), version(3)] })))
  await waitFor(() => expect((screen.getByTestId('diff-from') as HTMLSelectElement).value).toBe('4'))
  expect((screen.getByTestId('diff-to') as HTMLSelectElement).value).toBe('5')
  await waitFor(() => expect(fake.callsTo(`${ENC}/diff?from=4&to=5`)).toHaveLength(1))
  expect(await screen.findByRole('button', { name: /SKILL\.md/ })).toHaveAttribute('aria-expanded', 'false')
  expect(screen.queryByTestId('change-lines')).toBeNull()
})

test('a slug that names no folder is refused before any request', async () => {
  fake.on('GET', `${API}/api/user/skills`, jsonResponse(200, [{ ...SKILL, slug: '../x' }]))
  render(<MySkillsPage />)
  fireEvent.click(within(await card()).getByTitle('Pull'))
  await waitFor(() => expect(useAppStore.getState().toast).toMatchObject({ message: 'Pull failed', type: 'error' }))
  expect(fake.callsTo('/pull')).toEqual([])
})

test('an empty tool list: no badges, and pull ends in the no-tools message', async () => {
  useAppStore.setState({ tools: [] })
  world()
  render(<MySkillsPage />)
  fireEvent.click(within(await card()).getByTitle('Pull'))
  await waitFor(() => expect(useAppStore.getState().toast).toMatchObject({ message: 'No tools detected to pull skill to', type: 'error' }))
  expect(screen.queryByTestId('sync-status')).toBeNull()
  expect(bridge.callsOf('write_synced_files')).toEqual([])
})

test('files that are not text are named on the card', async () => {
  disk['/h/.claude/skills/notes'] = meta(3)
  binaryFiles = ['assets/logo.png', 'font.woff', '.git/index', 'Thumbs.db']
  world()
  render(<MySkillsPage />)
  expect((await screen.findByTestId('unsynced-files')).textContent).toBe('Not synced (not text): assets/logo.png, font.woff')
  expect(bridge.callsOf('get_folder_tree').at(-1)!.args).toMatchObject({ path: '/h/.claude/skills/notes' })
})

test('a tree that cannot be read names no files and leaves the status as it is', async () => {
  disk['/h/.claude/skills/notes'] = meta(3)
  bridge.on('get_folder_tree', () => {
    throw new Error('Failed to create directory: Permission denied')
  })
  world()
  render(<MySkillsPage />)
  await waitFor(async () => expect(await status()).toBe('in_sync'))
  expect(screen.queryByTestId('unsynced-files')).toBeNull()
})

test('export saves the archive bytes where the user chose; a cancel saves nothing', async () => {
  world()
  fake.on('GET', `${API}/api/user/skills/${ENC}/export-git`, textResponse(200, new Uint8Array([80, 75, 5, 6])))
  bridge.on('plugin:dialog|save', null).on('save_export_file', null)
  render(<MySkillsPage />)
  fireEvent.click(within(await card()).getByRole('button', { name: 'Export Git' }))
  await waitFor(() => expect(bridge.callsOf('plugin:dialog|save')).toHaveLength(1))
  expect(bridge.callsOf('plugin:dialog|save')[0].args).toEqual({ options: { defaultPath: 'notes.zip', filters: [{ name: 'ZIP Archive', extensions: ['zip'] }] } })
  await waitFor(() => expect(within(screen.getByTestId('my-skill-card')).getByRole('button', { name: 'Export Git' })).toHaveProperty('disabled', false))
  expect(bridge.callsOf('save_export_file')).toEqual([])

  bridge.on('plugin:dialog|save', '/tmp/out/notes.zip')
  fireEvent.click(within(await card()).getByRole('button', { name: 'Export Git' }))
  await waitFor(() => expect(useAppStore.getState().toast?.message).toBe('Exported "Notes" as Git ZIP'))
  // The bytes go as a Uint8Array, which the bridge carries compactly.
  const saved = bridge.callsOf('save_export_file')[0].args as { data: unknown; savePath: string }
  expect(saved.data).toBeInstanceOf(Uint8Array)
  expect([...(saved.data as Uint8Array)]).toEqual([80, 75, 5, 6])
  expect(saved.savePath).toBe('/tmp/out/notes.zip')
})

test('signed out: only the sign-in prompt, and nothing is asked of the server or the host', async () => {
  useAppStore.getState().logout()
  render(<MySkillsPage />)
  expect(screen.getByText('Sign in to manage your skills')).toBeInTheDocument()
  expect(fake.calls).toEqual([])
  expect(bridge.calls).toEqual([])
})

test("a failed first load shows the empty state with the server's error, on one line", async () => {
  fake.on('GET', `${API}/api/user/skills`, jsonResponse(500, { error: '\u001b[31mServer\u001b[0m\u2060 down\n' }), 1)
  fake.on('GET', `${API}/api/user/skills`, jsonResponse(200, []))
  render(<MySkillsPage />)
  expect(await screen.findByText('No skills yet')).toBeInTheDocument()
  expect(useAppStore.getState().toast).toMatchObject({ message: 'Server down', type: 'error' })
  fireEvent.click(screen.getByRole('button', { name: 'Refresh' }))
  await waitFor(() => expect(fake.callsTo('/api/user/skills')).toHaveLength(2))
  expect(await screen.findByRole('button', { name: 'Create on Vantorel' })).toBeInTheDocument()
})

test.each([
  ['null', null],
  ['a text', 'skills'],
  ['an object without skills', { total: 0 }],
])('a list reply that is %s is an error, not an empty list', async (_, reply) => {
  fake.on('GET', `${API}/api/user/skills`, jsonResponse(200, reply))
  render(<MySkillsPage />)
  await waitFor(() => expect(useAppStore.getState().toast).toMatchObject({ message: "The server's reply could not be read. Please try again later.", type: 'error' }))
})

test('the list reply and the number of skills read from it go to the console', async () => {
  world({ remoteVersion: 3 })
  render(<MySkillsPage />)
  await card()
  const lines = vi.mocked(console.log).mock.calls.filter(([first]) => String(first).startsWith('[MySkills] '))
  expect(lines.slice(0, 2)).toEqual([
    // The reply is read off the page's thread: it comes back as the console line it makes.
    ['[MySkills] listUserSkills raw response:', JSON.stringify({ skills: [SKILL] })],
    ['[MySkills] parsed skills:', 1],
  ])
})

test('a status check overtaken by a newer one does not set the state when it ends', async () => {
  disk['/h/.claude/skills/notes'] = meta(3)
  let answerFirst!: (r: Response) => void
  fake.on('GET', `${API}/api/user/skills`, jsonResponse(200, { skills: [SKILL] }))
  fake.on('GET', `${API}/api/user/skills/${ENC}/status`, () => new Promise<Response>((resolve) => (answerFirst = resolve)), 1)
  fake.on('GET', `${API}/api/user/skills/${ENC}/status`, jsonResponse(200, { files: [f('SKILL.md', 'A')], current_version: 3 }))
  fake.on('GET', `${API}/api/user/skills/${ENC}/pull`, jsonResponse(200, { files: [f('SKILL.md', 'A')], version: 3 }))
  render(<MySkillsPage />)
  await waitFor(() => expect(fake.callsTo('/status')).toHaveLength(1))
  fireEvent.click(within(await card()).getByTitle('Pull'))
  await waitFor(async () => expect(await status()).toBe('in_sync'))
  // The overtaken reply: once it has been read, only promise steps remain before its state would land.
  let read!: () => void
  const wasRead = new Promise<void>((r) => (read = r))
  const stale = { status: 200, json: async () => (read(), { files: [f('SKILL.md', 'Z')], current_version: 9 }) } as unknown as Response
  await act(async () => {
    answerFirst(stale)
    await wasRead
    for (let k = 0; k < 20; k++) await Promise.resolve()
  })
  expect(await status()).toBe('in_sync')
})

test('2,000 skills: a screenful of cards is drawn, and every skill is looked up', async () => {
  const skills = Array.from({ length: 2000 }, (_, i) => ({ ...SKILL, id: `s${i}`, slug: `s${i}`, name: `Skill ${i}` }))
  fake.on('GET', `${API}/api/user/skills`, jsonResponse(200, { skills }))
  render(<MySkillsPage />)
  await waitFor(() => expect(screen.getAllByTestId('my-skill-card').length).toBeGreaterThan(0))
  expect(screen.getAllByTestId('my-skill-card').length).toBeLessThan(100)
  // Two tools, no copy: each skill's folder is looked for in both.
  await waitFor(() => expect(bridge.callsOf('check_path_exists')).toHaveLength(4000))
  await waitFor(() => expect(within(screen.getAllByTestId('my-skill-card')[0]).getByTestId('sync-status').dataset.status).toBe('not_synced'))
})

test('every skill of a long list has its copy looked up, the last one too', async () => {
  const skills = Array.from({ length: 250 }, (_, i) => ({ ...SKILL, id: `us-${i}`, slug: `own-${i}` }))
  disk['/h/.codex/skills/own-249'] = meta(3, 'us-249')
  fake.on('GET', `${API}/api/user/skills`, jsonResponse(200, skills))
  fake.on('GET', `${API}/api/user/skills/us-249/status`, jsonResponse(200, { files: [f('SKILL.md', 'A')], current_version: 3 }))
  render(<MySkillsPage />)
  await waitFor(() => expect(fake.callsTo('/api/user/skills/us-249/status')).toHaveLength(1))
  expect(bridge.callsOf('check_path_exists').map((c) => (c.args as { path: string }).path)).toContain('/h/.claude/skills/own-0')
})
