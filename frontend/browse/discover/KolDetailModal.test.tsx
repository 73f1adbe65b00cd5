import { fireEvent, render, screen, within } from '@testing-library/react'
import i18n from '@core/i18n'
import { getApiBaseUrl } from '@core/api/buildSettings'
import { clearResponseCache } from '@core/cache'
import { useAppStore } from '@core/store'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import type { KolDetail, KolProfile } from '@core/types'
import { KolDetailModal, kolCounts } from './KolDetailModal'
import { resetStore, skill } from './testing/fixtures'

const kol: KolProfile = {
  id: 'k1',
  githubUsername: 'mira',
  displayName: 'Mira Chen',
  avatarUrl: '',
  bio: '',
  githubFollowers: 12345,
  skillCount: 3,
}

// A loaded machine renders slowly; a timed-out test would leave its act scope open.
vi.setConfig({ testTimeout: 20000 })

let bridge: FakeBridge
beforeEach(async () => {
  vi.spyOn(console, 'log').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
  await i18n.changeLanguage('en')
  clearResponseCache()
  resetStore()
  bridge = installFakeBridge().on('plugin:shell|open', null)
})
afterEach(() => {
  bridge.uninstall()
  vi.restoreAllMocks()
})

const detail = (extra: Partial<KolDetail> = {}): KolDetail => ({
  user: { stats: { totalStars: 4200 } },
  skills: [skill('s1'), skill('s2')],
  pagination: { total: 23, hasMore: true },
  ...extra,
})

describe('counts', () => {
  it.each([
    ['the detail total', detail(), { followers: 12345, stars: 4200, skillsTotal: 23 }],
    ['no stars: 0, never the skill count', detail({ user: { stats: { totalStars: 0 } } }), { followers: 12345, stars: 0, skillsTotal: 23 }],
    ['stars missing', detail({ user: {} }), { followers: 12345, stars: 0, skillsTotal: 23 }],
    ['no detail yet', null, { followers: 12345, stars: 0, skillsTotal: 3 }],
    ['a total of 0', detail({ pagination: { total: 0 } }), { followers: 12345, stars: 4200, skillsTotal: 3 }],
  ])('%s', (_name, reply, counts) => {
    expect(kolCounts(kol, reply)).toEqual(counts)
  })
})

it.each([
  [0, '0 followers'],
  [1, '1 follower'],
  [2, '2 followers'],
  [12345, '12,345 followers'],
])('%i followers read "%s"', async (followers, text) => {
  bridge.on('get_kol_detail', detail())
  render(<KolDetailModal kol={{ ...kol, githubFollowers: followers }} onClose={() => {}} onInstallSkill={() => {}} />)
  expect(screen.getByTestId('kol-followers')).toHaveTextContent(text)
})

it('shows the author, loads the skills and hands a card back to the page', async () => {
  bridge.on('get_kol_detail', detail())
  const onInstallSkill = vi.fn()
  const onViewSkill = vi.fn()
  render(<KolDetailModal kol={kol} onClose={() => {}} onInstallSkill={onInstallSkill} onViewSkill={onViewSkill} />)
  expect(screen.getByTestId('kol-loading')).toBeInTheDocument()
  expect(screen.getByTestId('avatar-placeholder')).toBeInTheDocument()
  const cards = await screen.findAllByTestId('skill-card')
  expect(bridge.callsOf('get_kol_detail')[0].args).toEqual({ username: 'mira', includeSkills: true, skillsLimit: 20 })
  expect(screen.getByRole('heading', { name: 'Mira Chen' })).toBeInTheDocument()
  expect(screen.getByText('Skills by Mira Chen')).toBeInTheDocument()
  expect(screen.getByTestId('kol-stars')).toHaveTextContent('4,200 stars')
  expect(screen.getByTestId('kol-total')).toHaveTextContent('23 skills total')
  fireEvent.click(within(cards[1]).getByRole('button', { name: 'Install' }))
  expect(onInstallSkill).toHaveBeenCalledWith(expect.objectContaining({ id: 's2' }))
  fireEvent.click(cards[0])
  expect(onViewSkill).toHaveBeenCalledWith(expect.objectContaining({ id: 's1' }))

  fireEvent.click(screen.getByRole('button', { name: 'View all skills on Vantorel' }))
  fireEvent.click(screen.getAllByRole('button', { name: 'View on Vantorel' })[0])
  expect(bridge.callsOf('plugin:shell|open').map((c) => c.args)).toEqual([
    { path: `${getApiBaseUrl()}/u/mira` },
    { path: `${getApiBaseUrl()}/u/mira` },
  ])
})

it('a failed load shows the text in the body and as a toast; stars read 0, the total falls back', async () => {
  bridge.on('get_kol_detail', () => Promise.reject('Failed to get KOL detail: HTTP 500 Internal Server Error'))
  render(<KolDetailModal kol={{ ...kol, avatarUrl: 'https://x/a.png', bio: 'Writes tools.' }} onClose={() => {}} onInstallSkill={() => {}} />)
  expect(await screen.findByText('Failed to load KOL details')).toBeInTheDocument()
  expect(useAppStore.getState().toast).toEqual({ message: 'Failed to load KOL details', type: 'error' })
  expect(screen.getByRole('img', { name: 'Mira Chen' })).toHaveAttribute('src', 'https://x/a.png')
  expect(screen.getByText('Writes tools.')).toBeInTheDocument()
  expect(screen.getByTestId('kol-stars')).toHaveTextContent('0 stars')
  expect(screen.getByTestId('kol-total')).toHaveTextContent('3 skills total')
  expect(screen.queryByRole('button', { name: 'View all skills on Vantorel' })).toBeNull()
})

it('an empty skill list says so and keeps the footer total; no view-all without more', async () => {
  bridge.on('get_kol_detail', detail({ skills: undefined, pagination: { total: 0, hasMore: false } }))
  render(<KolDetailModal kol={kol} onClose={() => {}} onInstallSkill={() => {}} />)
  expect(await screen.findByText('No skills found')).toBeInTheDocument()
  expect(screen.getByTestId('kol-total')).toHaveTextContent('3 skills total')
  expect(screen.queryByRole('button', { name: 'View all skills on Vantorel' })).toBeNull()
})

it('closes on the backdrop and the close button, not on Escape or a click inside', async () => {
  bridge.on('get_kol_detail', detail())
  const onClose = vi.fn()
  render(<KolDetailModal kol={kol} onClose={onClose} onInstallSkill={() => {}} />)
  await screen.findAllByTestId('skill-card')
  fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' })
  fireEvent.click(screen.getByText('Skills by Mira Chen'))
  expect(onClose).not.toHaveBeenCalled()
  fireEvent.click(screen.getByTestId('modal-backdrop'))
  fireEvent.click(screen.getByRole('button', { name: 'Close' }))
  expect(onClose).toHaveBeenCalledTimes(2)
})

it('reopening the same author within five minutes asks the server once', async () => {
  bridge.on('get_kol_detail', detail())
  const first = render(<KolDetailModal kol={kol} onClose={() => {}} onInstallSkill={() => {}} />)
  await screen.findAllByTestId('skill-card')
  first.unmount()
  render(<KolDetailModal kol={kol} onClose={() => {}} onInstallSkill={() => {}} />)
  expect(await screen.findAllByTestId('skill-card')).toHaveLength(2)
  expect(bridge.callsOf('get_kol_detail')).toHaveLength(1)
})
