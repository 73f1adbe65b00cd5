import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react'
import { createFakeFetch, jsonResponse, textResponse, type FakeFetch } from '../../test/fakeFetch'

vi.mock('@core/tokenVault', () => ({ whenTokensReady: () => Promise.resolve() }))
vi.mock('../detail/SkillDetailModal', () => ({
  SkillDetailModal: ({ skill, onClose }: { skill: { name: string }; onClose: () => void }) => (
    <div role="dialog" aria-label={`details of ${skill.name}`}>
      <button type="button" onClick={onClose}>
        close details
      </button>
    </div>
  ),
}))

import i18n from '@core/i18n'
import { getApiBaseUrl, getGitHubApiUrl, getGitHubRawUrl } from '@core/api/buildSettings'
import { useAppStore } from '@core/store'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import type { CatalogSkill, FavoriteEntry, SkillCollection, ToolInfo } from '@core/types'
import { CollectionsPage } from './CollectionsPage'
import { FavoritesPage } from './FavoritesPage'

const API = getApiBaseUrl()
const TOOLS: ToolInfo[] = [{ id: 'claude', name: 'Claude Code', installed: true, config_path: '', skills_path: '', skills_count: 0 }]
const skill = (id: string, over: Partial<CatalogSkill> = {}): CatalogSkill => ({
  id,
  name: `Skill ${id}`,
  slug: `acme-${id}`,
  description: `About ${id}`,
  author: 'acme',
  category: 'development',
  simple_score: null,
  simple_rating: null,
  repo_url: '',
  skill_md_raw: `# ${id}`,
  ...over,
})
const favorite = (s: CatalogSkill): FavoriteEntry => ({ id: `fav-${s.id}`, skill_id: s.id, skill: s })

let fake: FakeFetch
let bridge: FakeBridge

function signIn() {
  useAppStore.setState({ isAuthenticated: true, accessToken: 'a1', refreshToken: 'r1', tokenExpiresAt: Date.now() + 3_600_000 })
}

beforeEach(async () => {
  await i18n.changeLanguage('en')
  useAppStore.getState().logout()
  useAppStore.setState({ toast: null, tools: TOOLS, selectedToolIds: ['claude'], installTarget: 'project', projectPath: '/work/p' })
  fake = createFakeFetch()
  vi.stubGlobal('fetch', fake.fetch)
  bridge = installFakeBridge().on('install_skill', []).on('plugin:shell|open', null)
  for (const spy of ['log', 'error'] as const) vi.spyOn(console, spy).mockImplementation(() => {})
})
afterEach(() => {
  bridge.uninstall()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('favorites page', () => {
  it('signed out shows the gate alone and asks nothing; signing in loads the list', async () => {
    fake.on('GET', `${API}/api/v1/oauth/favorites`, jsonResponse(200, { favorites: [favorite(skill('a', { tags: ['x', 'y', 'z', 'w'] }))] }))
    render(<FavoritesPage />)
    expect(screen.getByTestId('sign-in-gate')).toHaveTextContent('Sign in to view favorites')
    expect(fake.calls).toEqual([])
    act(signIn)
    const card = await screen.findByTestId('favorite-card')
    expect(within(card).getByTestId('tags').textContent).toBe('xyz')
  })

  it('an expired session warns, signs out and keeps the install choices', async () => {
    useAppStore.setState({ favorites: [favorite(skill('a'))] })
    signIn()
    fake.on('GET', `${API}/api/v1/oauth/favorites`, jsonResponse(401, { error: 'invalid_token' }))
    fake.on('POST', `${API}/api/v1/oauth/token`, jsonResponse(400, { error: 'invalid_grant' }))
    render(<FavoritesPage />)
    await screen.findByTestId('sign-in-gate')
    expect(useAppStore.getState().toast).toEqual({ message: 'Session expired. Please sign in again.', type: 'warning' })
    const state = useAppStore.getState()
    expect([state.isAuthenticated, state.favorites]).toEqual([false, []])
    expect([state.selectedToolIds, state.installTarget, state.projectPath]).toEqual([['claude'], 'project', '/work/p'])
  })

  it('another load failure keeps the list on show', async () => {
    useAppStore.setState({ favorites: [favorite(skill('a'))] })
    signIn()
    fake.on('GET', `${API}/api/v1/oauth/favorites`, jsonResponse(500, {}))
    render(<FavoritesPage />)
    await waitFor(() => expect(useAppStore.getState().toast).toEqual({ message: 'Failed to load favorites', type: 'error' }))
    expect(screen.getByTestId('favorite-card')).toHaveTextContent('Skill a')
    expect(useAppStore.getState().isAuthenticated).toBe(true)
  })

  it('a click on the card opens the details; a click on its buttons does only their own action', async () => {
    useAppStore.setState({ favorites: [favorite(skill('a'))] })
    signIn()
    fake.on('GET', `${API}/api/v1/oauth/favorites`, jsonResponse(200, { favorites: [favorite(skill('a'))] }))
    bridge.on('plugin:dialog|save', null)
    render(<FavoritesPage />)
    for (const name of ['Install', 'Export', 'Copy Link', 'View on Vantorel']) fireEvent.click(screen.getByRole('button', { name }))
    await waitFor(() => expect(bridge.callsOf('install_skill')).toHaveLength(1))
    expect(screen.queryByRole('dialog')).toBeNull()

    fireEvent.click(screen.getByText('About a'))
    fireEvent.click(await screen.findByRole('button', { name: 'close details' }))
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull())
    fireEvent.click(screen.getByRole('button', { name: 'Skill a' }))
    expect(await screen.findByRole('dialog', { name: 'details of Skill a' })).toBeInTheDocument()
  })

  it('view opens the skill page through the host', async () => {
    useAppStore.setState({ favorites: [favorite(skill('a'))] })
    signIn()
    fake.on('GET', `${API}/api/v1/oauth/favorites`, jsonResponse(200, { favorites: [favorite(skill('a'))] }))
    render(<FavoritesPage />)
    fireEvent.click(screen.getByRole('button', { name: 'View on Vantorel' }))
    await waitFor(() => expect(bridge.callsOf('plugin:shell|open')[0]?.args).toEqual({ path: `${API}/skills/acme-a` }))
  })
})

describe('collections page', () => {
  const collection = (skills: CatalogSkill[], over: Partial<SkillCollection> = {}): SkillCollection => ({
    id: 'col-1',
    name: 'Docs',
    description: '',
    skills,
    ...over,
  })

  it('Install All with a failure warns with both counts', async () => {
    const col = collection([skill('a'), skill('b', { skill_md_raw: '' }), skill('c')])
    bridge.on('get_skill_detail', { skill: {} })
    signIn()
    fake.on('GET', `${API}/api/v1/oauth/collections`, jsonResponse(200, { collections: [col] }))
    render(<CollectionsPage />)
    fireEvent.click(await screen.findByRole('button', { name: 'Install All' }))
    await waitFor(() =>
      expect(useAppStore.getState().toast).toEqual({ message: 'Installed 2 skills from "Docs", 1 failed', type: 'warning' }),
    )
    // One after another, into every detected tool; the store's choices are not read.
    expect(bridge.callsOf('install_skill').map((c) => (c.args as { skillName: string; toolIds: string[] }).skillName)).toEqual(['skill-a', 'skill-c'])
    expect(screen.queryByTestId('collection-skill')).toBeNull()
  })

  it.each([
    ['every skill fails', [skill('b', { skill_md_raw: '' })], { message: 'Failed to install skill (the skill has no SKILL.md text)', type: 'error' }],
    ['all installed', [skill('a'), skill('c')], { message: 'Installed 2 skills from "Docs"', type: 'success' }],
  ])('Install All when %s', async (_what, skills, toast) => {
    bridge.on('get_skill_detail', { skill: {} })
    signIn()
    fake.on('GET', `${API}/api/v1/oauth/collections`, jsonResponse(200, { collections: [collection(skills)] }))
    render(<CollectionsPage />)
    fireEvent.click(await screen.findByRole('button', { name: 'Install All' }))
    await waitFor(() => expect(useAppStore.getState().toast).toEqual(toast))
  })

  it('a collection without skills shows 0 and cannot be installed; no description line when empty', async () => {
    signIn()
    fake.on('GET', `${API}/api/v1/oauth/collections`, jsonResponse(200, { collections: [collection([])] }))
    render(<CollectionsPage />)
    const card = await screen.findByTestId('collection-card')
    expect(card).toHaveTextContent('0 skills')
    expect(within(card).getByRole('button', { name: 'Install All' })).toBeDisabled()
    expect(within(card).queryByTestId('collection-description')).toBeNull()
  })

  it('after an expired session and a new sign-in the open collections are still open', async () => {
    const col = collection([skill('a')], { description: 'Document skills' })
    fake.on('GET', `${API}/api/v1/oauth/collections`, jsonResponse(200, { collections: [col] }), 1)
    fake.on('GET', `${API}/api/v1/oauth/collections`, jsonResponse(401, {}), 1)
    fake.on('POST', `${API}/api/v1/oauth/token`, jsonResponse(400, { error: 'invalid_grant' }))
    fake.on('GET', `${API}/api/v1/oauth/collections`, jsonResponse(200, { collections: [col] }))
    signIn()
    render(<CollectionsPage />)
    fireEvent.click(await screen.findByRole('button', { name: /Docs/ }))
    expect(screen.getAllByTestId('collection-skill')).toHaveLength(1)

    fireEvent.click(screen.getByRole('button', { name: 'Sync' }))
    await screen.findByTestId('sign-in-gate')
    expect(useAppStore.getState().toast).toEqual({ message: 'Session expired. Please sign in again.', type: 'warning' })
    expect(useAppStore.getState().collections).toEqual([])

    act(signIn)
    await screen.findByTestId('collection-skill')
    expect(screen.getByRole('button', { name: /Docs/ })).toHaveAttribute('aria-expanded', 'true')
  })
})

describe('an install that leaves binary files out', () => {
  // A skill kept on GitHub whose folder holds a picture beside its SKILL.md.
  const withPicture = skill('g', { repo_url: 'https://github.com/o/r', skill_path: 's' })
  beforeEach(() => {
    const api = getGitHubApiUrl()
    const raw = getGitHubRawUrl()
    fake.on('GET', `${api}/repos/o/r/contents/s?ref=main`, jsonResponse(200, [
      { type: 'file', name: 'SKILL.md', path: 's/SKILL.md' },
      { type: 'file', name: 'logo.png', path: 's/logo.png' },
    ]))
    fake.on('GET', `${raw}/o/r/main/s/SKILL.md`, textResponse(200, '# g'))
    fake.on('GET', `${raw}/o/r/main/s/logo.png`, textResponse(200, new Uint8Array([0x89, 0x50, 0x00, 0xff])))
    bridge.on('install_skill_files', [])
    signIn()
  })

  it.each([
    ['a favorite', 'Install', 'Installed "Skill g" to 1 tool · Not installed (not text): logo.png'],
    ['a collection', 'Install All', 'Installed 2 skills from "Docs" · Not installed (not text): Skill g/logo.png'],
  ])('%s says which files it left out', async (_, button, message) => {
    fake.on('GET', `${API}/api/v1/oauth/favorites`, jsonResponse(200, { favorites: [favorite(withPicture)] }))
    fake.on('GET', `${API}/api/v1/oauth/collections`, jsonResponse(200, { collections: [{ id: 'col-1', name: 'Docs', description: '', skills: [skill('a'), withPicture] }] }))
    render(button === 'Install' ? <FavoritesPage /> : <CollectionsPage />)
    fireEvent.click(await screen.findByRole('button', { name: button }))
    await waitFor(() => expect(useAppStore.getState().toast).toEqual({ message, type: 'warning' }))
    expect(bridge.callsOf('install_skill_files')[0].args).toMatchObject({ files: [['SKILL.md', '# g']], toolIds: ['claude'] })
  })
})

describe('an install whose GitHub reply stalls', () => {
  const onGitHub = skill('g', { repo_url: 'https://github.com/o/r', skill_path: 's' })
  const listing = `${getGitHubApiUrl()}/repos/o/r/contents/s?ref=main`
  beforeEach(() => {
    vi.stubEnv('VITE_GITHUB_STALL_MS', '1000')
    fake.on('GET', listing, () => new Promise<Response>(() => {}), 1)
    fake.on('GET', listing, jsonResponse(200, [{ type: 'file', name: 'SKILL.md', path: 's/SKILL.md' }]))
    fake.on('GET', `${getGitHubRawUrl()}/o/r/main/s/SKILL.md`, textResponse(200, '# g'))
    fake.on('GET', `${API}/api/v1/oauth/favorites`, jsonResponse(200, { favorites: [favorite(onGitHub)] }))
    fake.on('GET', `${API}/api/v1/oauth/collections`, jsonResponse(200, { collections: [{ id: 'col-1', name: 'Docs', description: '', skills: [onGitHub] }] }))
    bridge.on('install_skill_files', [])
    signIn()
  })
  afterEach(() => vi.unstubAllEnvs())

  it.each([
    ['favorites', 'Install', 'Failed to install skill (GitHub sent nothing for 1 second)', 'Installed "Skill g" to 1 tool'],
    ['collections', 'Install All', 'Failed to install skill (GitHub sent nothing for 1 second)', 'Installed 1 skill from "Docs"'],
  ])('%s: it ends with the reason and frees the button; the next install lands', async (page, name, failed, installed) => {
    render(page === 'favorites' ? <FavoritesPage /> : <CollectionsPage />)
    const button = await screen.findByRole('button', { name })
    fireEvent.click(button)
    await waitFor(() => expect(button).toBeDisabled())
    await waitFor(() => expect(useAppStore.getState().toast).toEqual({ message: failed, type: 'error' }))
    await waitFor(() => expect(button).toBeEnabled())
    expect(bridge.callsOf('install_skill_files')).toEqual([])
    fireEvent.click(button)
    await waitFor(() => expect(useAppStore.getState().toast).toEqual({ message: installed, type: 'success' }))
    expect(bridge.callsOf('install_skill_files')[0].args).toMatchObject({ files: [['SKILL.md', '# g']], toolIds: ['claude'] })
  })
})
