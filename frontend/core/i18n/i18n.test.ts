import i18n, { detectLanguage, getLanguage, i18nResources, setLanguage } from '.'

afterEach(async () => {
  await i18n.changeLanguage('en')
  localStorage.clear()
})

describe('language at start', () => {
  it.each([
    [null, 'zh-CN', 'zh'],
    [null, 'zh-TW', 'zh'],
    [null, 'ZH-Hant-HK', 'zh'],
    [null, 'en-GB', 'en'],
    [null, 'fr', 'en'],
    [null, undefined, 'en'],
    ['en', 'zh-CN', 'en'],
    ['zh', 'en-US', 'zh'],
    ['', 'zh-CN', 'zh'],
    ['de', 'zh-CN', 'de'],
  ])('stored %j with browser %s gives %s', (stored, browser, expected) => {
    expect(detectLanguage(stored, browser)).toBe(expected)
  })
})

describe('lookup', () => {
  it('setLanguage stores the choice and switches the texts', () => {
    setLanguage('zh')
    expect(localStorage.getItem('vantorel-language')).toBe('zh')
    expect(getLanguage()).toBe('zh')
    expect(i18n.t('nav.discover')).toBe('发现')
    // the page's language tag follows, so Chinese text gets a simplified-Chinese face
    expect(document.documentElement.lang).toBe('zh-CN')
    setLanguage('en')
    expect(document.documentElement.lang).toBe('en')
  })

  it('an unknown stored language shows English while reporting its code', async () => {
    await i18n.changeLanguage('de')
    expect(getLanguage()).toBe('de')
    expect(i18n.t('common.cancel')).toBe('Cancel')
  })

  it('fills placeholders without escaping markup', () => {
    expect(i18n.t('skillCard.by', { name: '<b>Ann & Bob</b>' })).toBe('by <b>Ann & Bob</b>')
  })

  it('shows a key that no language has as the key itself', () => {
    expect(i18n.t('nav.discoverr')).toBe('nav.discoverr')
  })

  it('chooses English plural forms by count and one form in Chinese', () => {
    i18n.addResourceBundle('en', 'translation', { probe: { items_one: '{{count}} skill', items_other: '{{count}} skills' } }, true)
    i18n.addResourceBundle('zh', 'translation', { probe: { items: '{{count}} 个技能' } }, true)
    expect([0, 1, 3].map((count) => i18n.t('probe.items', { count }))).toEqual(['0 skills', '1 skill', '3 skills'])
    setLanguage('zh')
    expect([0, 1, 3].map((count) => i18n.t('probe.items', { count }))).toEqual(['0 个技能', '1 个技能', '3 个技能'])
  })
})

describe('resources', () => {
  // Every key in one language has its text in the other.
  const keys = (tree: Record<string, unknown>, prefix = ''): string[] =>
    Object.entries(tree).flatMap(([k, v]) =>
      v && typeof v === 'object' ? keys(v as Record<string, unknown>, `${prefix}${k}.`) : [`${prefix}${k}`.replace(/_(one|other)$/, '')],
    )

  it('English and Chinese hold the same keys', () => {
    expect(new Set(keys(i18nResources.zh))).toEqual(new Set(keys(i18nResources.en)))
  })

  it('merges a group split over several files', () => {
    expect(i18n.t('settings.refreshTools')).toBe('Refresh Tools')
  })
})
