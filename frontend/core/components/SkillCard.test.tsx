import { fireEvent, render, screen, within } from '@testing-library/react'
import i18n from '../i18n'
import { installFakeBridge, type FakeBridge } from '../testing/fakeBridge'
import { getApiBaseUrl } from '../api/buildSettings'
import type { CatalogSkill } from '../types'
import { SkillCard, categoryBadgeClass, categoryLabel, ratingBadgeClass } from './SkillCard'

const skill: CatalogSkill = {
  id: 's1',
  name: 'PDF Tools',
  slug: 'pdf-tools',
  description: 'Extract text',
  description_zh: '提取文本',
  author: 'acme',
  category: 'Development',
  simple_score: 8,
  simple_rating: 'A',
  github_stars: 1520,
  repo_url: '',
}

let bridge: FakeBridge
beforeEach(async () => {
  await i18n.changeLanguage('en')
  bridge = installFakeBridge().on('plugin:shell|open', null)
})
afterEach(() => bridge.uninstall())

it.each([
  ['S', 'bg-yellow-500 text-black'],
  ['A', 'bg-purple-500 text-white'],
  ['B', 'bg-blue-500 text-white'],
  ['s', 'bg-muted text-muted-foreground'],
  [null, 'bg-muted text-muted-foreground'],
])('rating %s has the classes %s', (rating, classes) => {
  expect(ratingBadgeClass(rating)).toBe(classes)
})

it.each([
  ['Development', 'bg-cat-dev'],
  ['automation', 'bg-cat-auto'],
  ['cooking', 'bg-cat-meta'],
  [undefined, 'bg-cat-meta'],
])('category %s has the class %s', (category, cls) => {
  expect(categoryBadgeClass(category)).toBe(cls)
})

it.each([
  ['en', 'ai-ml', 'AI/ML'],
  ['en', 'Development', 'Development'],
  ['zh', 'testing', '测试'],
  ['zh', 'Development', '开发'],
  ['zh', 'ai-ml', 'AI/ML'],
  ['zh', 'cooking', 'cooking'],
  ['zh', 'a.b', 'a.b'],
  ['zh', '', ''],
])('in %s the category %j reads %j', async (lang, category, label) => {
  await i18n.changeLanguage(lang)
  expect(categoryLabel(category, i18n.t)).toBe(label)
})

describe('SkillCard', () => {
  it('shows the record and the marketplace extras', () => {
    render(<SkillCard skill={skill} onInstall={() => {}} meta={{ ownerName: '', views: 0, downloads: 12 }} />)
    expect(screen.getByText('by acme')).toBeInTheDocument()
    expect(screen.getByText('0 views')).toBeInTheDocument()
    expect(screen.getByText('12 installs')).toBeInTheDocument()
    expect(screen.getByTestId('stars')).toHaveTextContent('1,520')
    expect(screen.getByText('Development')).toHaveClass('bg-cat-dev')
    expect(screen.getByText('No cover')).toBeInTheDocument()
  })

  it('shows no stars figure for 0, no rating badge without a rating, no counts without meta', () => {
    render(<SkillCard skill={{ ...skill, github_stars: 0, simple_rating: '' }} onInstall={() => {}} />)
    expect(screen.queryByTestId('stars')).toBeNull()
    expect(screen.queryByText(/views/)).toBeNull()
    expect(screen.queryByText('A')).toBeNull()
  })

  it.each([
    ['zh', skill, '提取文本'],
    ['zh', { ...skill, description_zh: '' }, 'Extract text'],
    ['en', skill, 'Extract text'],
  ])('in %s shows the right description', async (lang, record, text) => {
    await i18n.changeLanguage(lang)
    render(<SkillCard skill={record} onInstall={() => {}} />)
    expect(screen.getByText(text)).toBeInTheDocument()
  })

  it('card clicks view or select; buttons do their own thing only', () => {
    const onView = vi.fn()
    const onSelect = vi.fn()
    const onInstall = vi.fn()
    const { rerender } = render(<SkillCard skill={skill} onInstall={onInstall} onView={onView} showPreviewButton />)
    expect(screen.getAllByText('Preview')).toHaveLength(2)
    fireEvent.click(screen.getByTestId('skill-card'))
    expect(onView).toHaveBeenCalledTimes(1)
    fireEvent.click(screen.getByText('Install'))
    expect(onInstall).toHaveBeenCalledWith(skill)
    expect(onView).toHaveBeenCalledTimes(1)
    for (const b of screen.getAllByText('Preview')) fireEvent.click(b)
    expect(onView).toHaveBeenCalledTimes(3)

    rerender(<SkillCard skill={skill} onInstall={onInstall} onView={onView} selectionMode onSelect={onSelect} />)
    fireEvent.click(screen.getByTestId('skill-card'))
    expect(onSelect).toHaveBeenCalledWith(skill)
    expect(onView).toHaveBeenCalledTimes(3)

    rerender(<SkillCard skill={skill} onInstall={onInstall} onView={onView} selectionMode />)
    fireEvent.click(screen.getByTestId('skill-card'))
    expect(onView).toHaveBeenCalledTimes(4)
  })

  it('without onView there are no view or Preview buttons', () => {
    render(<SkillCard skill={skill} onInstall={() => {}} showPreviewButton />)
    expect(screen.queryByText('Preview')).toBeNull()
    expect(screen.queryByLabelText('View details')).toBeNull()
  })

  it('the ring follows selected; the marker shows only in selection mode', () => {
    const { rerender } = render(<SkillCard skill={skill} onInstall={() => {}} selected />)
    expect(screen.getByTestId('skill-card')).toHaveClass('ring-2')
    expect(screen.queryByTestId('selection-marker')).toBeNull()
    rerender(<SkillCard skill={skill} onInstall={() => {}} selectionMode selected={false} />)
    expect(screen.getByTestId('selection-marker')).toBeInTheDocument()
    expect(screen.getByTestId('skill-card')).not.toHaveClass('ring-2')
  })

  it('in selection mode the marker is a checkbox named after the skill that the keyboard reaches', () => {
    const onSelect = vi.fn()
    const onView = vi.fn()
    const { rerender } = render(<SkillCard skill={skill} onInstall={() => {}} onView={onView} selectionMode onSelect={onSelect} />)
    const marker = screen.getByRole('checkbox', { name: skill.name })
    expect(marker).not.toBeChecked()
    fireEvent.click(marker)
    expect(onSelect).toHaveBeenCalledTimes(1)
    expect(onView).not.toHaveBeenCalled()
    rerender(<SkillCard skill={skill} onInstall={() => {}} onView={onView} selectionMode selected onSelect={onSelect} />)
    expect(screen.getByRole('checkbox', { name: skill.name })).toBeChecked()
  })

  it('while installing the button is disabled and says so', () => {
    render(<SkillCard skill={skill} onInstall={() => {}} installing />)
    const button = screen.getByText('Installing...').closest('button')!
    expect(button).toBeDisabled()
  })

  it.each([
    [undefined, '/skills/pdf-tools'],
    ['web/skills/x', '/web/skills/x'],
    ['/u/ada', '/u/ada'],
  ])('custom address %s opens %s on the site', async (customUrl, path) => {
    render(<SkillCard skill={skill} onInstall={() => {}} customUrl={customUrl} />)
    fireEvent.click(screen.getByLabelText('View on Vantorel'))
    await vi.waitFor(() => expect(bridge.callsOf('plugin:shell|open')).toEqual([{ name: 'plugin:shell|open', args: { path: `${getApiBaseUrl()}${path}` } }]))
  })

  it('shows the collection badge for an aggregator', () => {
    render(<SkillCard skill={{ ...skill, is_aggregator: true }} onInstall={() => {}} />)
    expect(within(screen.getByTestId('skill-card')).getByText('Collection')).toBeInTheDocument()
  })
})
