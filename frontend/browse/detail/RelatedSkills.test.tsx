import { fireEvent, render, screen, waitFor } from '@testing-library/react'
import i18n from '../../core/i18n'
import { installFakeBridge, type FakeBridge } from '../../core/testing/fakeBridge'
import type { CatalogSkill } from '../../core/types'
import { rankRelated, RelatedSkills } from './RelatedSkills'

const base: CatalogSkill = {
  id: 'x',
  name: 'x',
  slug: 'x',
  description: 'd',
  author: 'other',
  category: 'testing',
  simple_score: null,
  simple_rating: 'C',
  repo_url: '',
}
const current: CatalogSkill = { ...base, id: 'me', slug: 'me', author: 'ada', tags: ['AI', 'Testing'], simple_rating: 'A' }
const cand = (id: string, over: Partial<CatalogSkill> = {}): CatalogSkill => ({ ...base, id, slug: id, name: id, ...over })

it.each([
  ['shared tags, author, rating and 250 stars', cand('a', { author: 'ada', tags: ['ai', 'testing', 'docs'], simple_rating: 'A', github_stars: 250 }), 30.5],
  ['2000 stars and nothing shared', cand('b', { github_stars: 2000 }), 5],
  ['a matching tag listed twice', cand('c', { tags: ['ai', 'AI'] }), 20],
  ['no stars, nothing shared', cand('d', { github_stars: null }), 0],
])('%s scores %d', (_, candidate, score) => {
  expect(rankRelated(current, [candidate], 4)[0]._relevanceScore).toBe(score)
})

it('two records without author or rating count as equal', () => {
  const bare = { ...current, author: undefined as unknown as string, simple_rating: null, tags: [] }
  expect(rankRelated(bare, [cand('e', { author: undefined as unknown as string, simple_rating: null })], 4)[0]._relevanceScore).toBe(8)
})

it('drops the current skill by id or slug, ranks by score, keeps popular order on ties', () => {
  const list = [cand('me'), cand('other-id', { slug: 'me' }), ...Array.from({ length: 20 }, (_, i) => cand(`t${i}`)), cand('best', { tags: ['ai'] })]
  expect(rankRelated(current, list, 4).map((s) => s.id)).toEqual(['best', 't0', 't1', 't2'])
})

describe('RelatedSkills', () => {
  let bridge: FakeBridge
  beforeEach(async () => {
    await i18n.changeLanguage('zh')
    bridge = installFakeBridge()
  })
  afterEach(async () => {
    bridge.uninstall()
    await i18n.changeLanguage('en')
  })

  it('asks for the popular page of the category and shows cards; Install does not open the card', async () => {
    bridge.on('get_catalog', { skills: [cand('one', { description_zh: '中文' }), cand('two')] })
    const onView = vi.fn()
    const onInstall = vi.fn()
    render(<RelatedSkills currentSkill={current} onViewSkill={onView} onInstallSkill={onInstall} />)
    expect(await screen.findByText('相关技能')).toBeInTheDocument()
    expect(bridge.callsOf('get_catalog')[0].args).toEqual({ page: 1, limit: 20, category: 'testing', sortBy: 'popular' })
    expect(screen.getByText('中文')).toBeInTheDocument()
    expect(screen.getByText('d')).toBeInTheDocument()
    fireEvent.click(screen.getAllByRole('button', { name: '安装' })[0])
    expect(onInstall).toHaveBeenCalledWith(expect.objectContaining({ id: 'one' }))
    expect(onView).not.toHaveBeenCalled()
    fireEvent.click(screen.getByText('two'))
    expect(onView).toHaveBeenCalledWith(expect.objectContaining({ id: 'two' }))
  })

  it.each([
    ['a failed request', () => { throw 'offline' }],
    ['a page holding only the current skill', { skills: [current] }],
    ['a reply without skills', {}],
  ])('%s shows nothing', async (_, answer) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    bridge.on('get_catalog', answer)
    const { container } = render(<RelatedSkills currentSkill={current} onViewSkill={vi.fn()} onInstallSkill={vi.fn()} />)
    await waitFor(() => expect(container).toBeEmptyDOMElement())
  })

  it('without a category makes no request', () => {
    const { container } = render(<RelatedSkills currentSkill={{ ...current, category: '' }} onViewSkill={vi.fn()} onInstallSkill={vi.fn()} />)
    expect(container).toBeEmptyDOMElement()
    expect(bridge.calls).toEqual([])
  })
})
