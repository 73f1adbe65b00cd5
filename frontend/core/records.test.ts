import './i18n'
import { checkAccount, checkApiKeys, checkCatalogSkills, checkCollections, checkFavorites, checkFiles, checkPublicSkillPage, checkStreamEvent, checkUpdateOffer, checkUserInfo, checkUserSkills, checkWallet } from './records'

const skill = {
  id: 'sk-1',
  name: 'PDF Tools',
  slug: 'pdf-tools',
  description: 'Extract text',
  author: 'ada',
  category: 'documentation',
  tags: ['pdf'],
  simple_score: 8.7,
  simple_rating: 'A',
  github_stars: 3,
  repo_url: 'https://github.com/a/b',
  skill_path: 'skills/pdf',
  downloads: { week: 4 },
}

describe('user info', () => {
  it.each([
    ['a full record', { name: 'Ada', github_username: 'ada', avatar_url: 'https://a/x.png', email: 'a@x' }, { name: 'Ada', github_username: 'ada', avatar_url: 'https://a/x.png', email: 'a@x' }],
    ['a name that is an object', { name: { first: 'Ada' }, github_username: 'ada' }, { github_username: 'ada' }],
    ['a name that is a list', { name: ['Ada'], email: 'a@x' }, { email: 'a@x' }],
    ['numbers and null', { name: 7, github_username: null, avatar_url: 0, email: true }, {}],
    ['fields nobody reads', { name: 'Ada', role: { admin: true } }, { name: 'Ada' }],
  ])('%s keeps only its text fields', (_case, reply, user) => {
    expect(checkUserInfo(reply)).toEqual(user)
  })

  it.each([['null', null], ['a list', [{ name: 'Ada' }]], ['a text', 'Ada'], ['a number', 1]])('%s is no record', (_case, reply) => {
    expect(checkUserInfo(reply)).toBeNull()
  })
})

describe('catalog skills', () => {
  it('keeps a sound record as it is', () => {
    expect(checkCatalogSkills([skill])).toEqual([skill])
  })

  it.each([
    ['a name that is an object', { name: { en: 'x' } }, { name: '' }],
    ['a description that is a list', { description: ['x'] }, { description: '' }],
    ['tags that are one text', { tags: 'pdf' }, { tags: [] }],
    ['tags holding other things', { tags: ['pdf', 3, { t: 1 }, null] }, { tags: ['pdf'] }],
    ['a score that is text', { simple_score: '8.7' }, { simple_score: null }],
    ['a rating that is an object', { simple_rating: { letter: 'A' } }, { simple_rating: null }],
    ['stars that are text', { github_stars: '3' }, { github_stars: null }],
    ['a numeric id', { id: 42 }, { id: '42' }],
  ])('%s: the field is emptied', (_case, patch, expected) => {
    expect(checkCatalogSkills([{ ...skill, ...patch }])).toEqual([{ ...skill, ...patch, ...expected }])
  })

  it.each([
    ['a Chinese description that is an object', 'description_zh', { zh: 'x' }],
    ['a SKILL.md that is a number', 'skill_md_raw', 5],
    ['a skill path that is a list', 'skill_path', ['a']],
    ['an aggregator flag that is text', 'is_aggregator', 'yes'],
  ])('%s: the optional field is dropped', (_case, key, value) => {
    const [checked] = checkCatalogSkills([{ ...skill, [key]: value }])
    expect(checked).not.toHaveProperty(key)
    expect(checked.name).toBe('PDF Tools')
  })

  it.each([
    ['a list that is an object', { skills: [skill] }, []],
    ['a list that is null', null, []],
    ['entries that are not records', [skill, 'sk-2', null, [skill]], [skill]],
    ['an entry without an id', [skill, { ...skill, id: undefined }, { ...skill, id: { v: 1 } }, { ...skill, id: '' }], [skill]],
  ])('%s keeps only the readable skills', (_case, value, expected) => {
    expect(checkCatalogSkills(value)).toEqual(expected)
  })
})

describe('favorites and collections', () => {
  it.each([
    ['a sound entry', [{ id: 'f1', skill_id: 'sk-1', skill }], [{ id: 'f1', skill_id: 'sk-1', skill }]],
    ['an entry whose skill is text', [{ id: 'f1', skill_id: 'sk-1', skill: 'pdf-tools' }], []],
    ['an entry whose skill has no id', [{ id: 'f1', skill_id: 'sk-1', skill: { name: 'x' } }], []],
    ['an entry without its own id', [{ skill_id: 'sk-1', skill }], []],
    ['a skill id that is an object', [{ id: 'f1', skill_id: { id: 1 }, skill }], [{ id: 'f1', skill_id: 'sk-1', skill }]],
    ['a list that is an object', { f1: { id: 'f1', skill } }, []],
  ])('favorites: %s', (_case, value, expected) => {
    expect(checkFavorites(value)).toEqual(expected)
  })

  it.each([
    ['a sound collection', [{ id: 'c1', name: 'Docs', description: 'd', skills: [skill] }], [{ id: 'c1', name: 'Docs', description: 'd', skills: [skill] }]],
    ['a name that is an object and skills that are text', [{ id: 'c1', name: { en: 'Docs' }, skills: 'pdf-tools' }], [{ id: 'c1', name: '', description: '', skills: [] }]],
    ['skills holding a bad entry', [{ id: 'c1', name: 'Docs', description: 'd', skills: [skill, 7] }], [{ id: 'c1', name: 'Docs', description: 'd', skills: [skill] }]],
    ['a collection without an id', [{ name: 'Docs', skills: [] }], []],
  ])('collections: %s', (_case, value, expected) => {
    expect(checkCollections(value)).toEqual(expected)
  })
})

describe("the user's own skills", () => {
  const own = { id: 'us-1', slug: 'notes', name: 'Notes', currentVersion: 3, description: 'd', visibility: 'private', updated_at: '2026-12-01T10:00:00Z' }

  it.each([
    ['the list itself', [own], [own]],
    ['a reply holding it', { skills: [own] }, [own]],
    ['entries of every wrong kind', { skills: [null, 1, 'a', { id: {}, name: null }, own] }, [own]],
    ['a name, slug and version of the wrong kind', [{ ...own, name: null, slug: ['x'], currentVersion: '3' }], [{ ...own, name: '', slug: '', currentVersion: 0 }]],
    ['a version that is no count', [{ ...own, currentVersion: -1 }, { ...own, id: 'us-2', currentVersion: 1.5 }], [{ ...own, currentVersion: 0 }, { ...own, id: 'us-2', currentVersion: 0 }]],
    ['optional texts that are not text', [{ ...own, description: { en: 'd' }, visibility: 1, updated_at: {} }], [{ id: 'us-1', slug: 'notes', name: 'Notes', currentVersion: 3 }]],
    ['a numeric id', [{ ...own, id: 7 }], [{ ...own, id: '7' }]],
    ['an empty list', { skills: [] }, []],
  ])('%s', (_case, reply, expected) => {
    expect(checkUserSkills(reply)).toEqual(expected)
  })

  // Read as an empty list, these would tell the user they have no skills.
  it.each([
    ['null', null],
    ['a text', 'notes'],
    ['a plain object', { data: [] }],
    ['a list that is text', { skills: 'notes' }],
  ])('a reply that is %s cannot be read', (_case, reply) => {
    expect(() => checkUserSkills(reply)).toThrow("The server's reply could not be read")
  })
})

describe('public listing', () => {
  const entry = { id: 'mk-1', slug: 'pdf', name: 'PDF', description: 'd', category: 'documentation', tags: ['pdf'], currentVersion: 2, views: 5, downloads: 1, updated_at: '2026-12-01' }
  const links = { coverUrl: null, ownerName: null, ownerId: null, ownerAvatar: null }

  it.each([
    ['a sound entry', entry, { ...entry, ...links }],
    ['the hostile entry', { id: 1, name: {}, price: 'x', tags: 'y' }, { id: '1', name: '', slug: '', description: '', price: 'x', tags: [], ...links }],
    ['snake-case links', { ...entry, owner_name: 'Grace', cover_url: 'c.png' }, { ...entry, owner_name: 'Grace', cover_url: 'c.png', ...links, ownerName: 'Grace', coverUrl: 'c.png' }],
    ['links of the wrong kind', { ...entry, owner_name: { n: 1 }, ownerName: 'Ada', coverUrl: 5 }, { ...entry, owner_name: { n: 1 }, ...links, ownerName: 'Ada' }],
    ['numbers and texts of the wrong kind', { ...entry, views: '5', currentVersion: null, category: ['x'], description_zh: 3 }, { ...entry, views: undefined, currentVersion: undefined, category: undefined, ...links }],
  ])('%s', (_case, value, expected) => {
    const [checked] = checkPublicSkillPage({ skills: [value] }).skills
    expect(checked).toEqual(JSON.parse(JSON.stringify(expected)))
  })

  it.each([
    ['entries that cannot be read', { skills: [null, 'x', 3, { name: 'no id' }, entry], page: 1, page_size: 12, total: 1 }, { skills: ['mk-1'], page: 1, page_size: 12, total: 1 }],
    ['numbers of the wrong kind', { skills: [], page: '2', page_size: -1, total: { n: 3 } }, { skills: [] }],
    ['a listing that is a list', [entry], { skills: [] }],
  ])('a page: %s', (_case, reply, expected) => {
    const page = checkPublicSkillPage(reply)
    expect({ ...page, skills: page.skills.map((s) => s.id) }).toEqual(expected)
  })
})

describe('skill files', () => {
  it.each([
    ['sound files', [{ filepath: 'SKILL.md', content: '# A' }], [{ filepath: 'SKILL.md', content: '# A' }]],
    ['a reply holding them', { files: [{ filepath: 'SKILL.md', content: '' }] }, [{ filepath: 'SKILL.md', content: '' }]],
    ['entries of the wrong kind', [null, { filepath: 5, content: 'x' }, { filepath: '', content: 'x' }, { filepath: 'a.md', content: { t: 1 } }, { filepath: 'b.md', content: 'b' }], [{ filepath: 'b.md', content: 'b' }]],
    ['a reply that is text', 'SKILL.md', []],
  ])('%s', (_case, reply, expected) => {
    expect(checkFiles(reply)).toEqual(expected)
  })
})

describe('AI stream events', () => {
  it.each([
    ['null', null],
    ['a number', 1],
    ['a text', 'content'],
    ['a list', [{ type: 'content' }]],
    ['no type', { text: 'x' }],
    ['a type that is not text', { type: 5, text: 'x' }],
  ])('%s is no event', (_case, value) => {
    expect(checkStreamEvent(value)).toBeNull()
  })

  it.each([
    ['a sound content event', { type: 'content', text: 'abc' }, { type: 'content', text: 'abc' }],
    ['a text that is an object', { type: 'content', text: {} }, { type: 'content' }],
    ['a text that is a number', { type: 'content', text: 5 }, { type: 'content' }],
    ['a message that is not text', { type: 'error', message: { m: 'x' } }, { type: 'error' }],
    ['a remaining count', { type: 'done', usage: { daily_remaining: 4 } }, { type: 'done', usage: { daily_remaining: 4 } }],
    ['a remaining count of the wrong kind', { type: 'done', usage: { daily_remaining: { n: 4 } } }, { type: 'done', usage: { daily_remaining: null } }],
    ['usage that is text', { type: 'done', usage: 'lots' }, { type: 'done' }],
  ])('%s', (_case, value, expected) => {
    expect(checkStreamEvent(value)).toEqual(expected)
  })
})

describe('account, wallet and keys', () => {
  it.each([
    ['a sound wallet', { balance: 12.5, currency: 'USD' }, { balance: 12.5, currency: 'USD' }],
    ['a balance that is text and a currency that is an object', { balance: 'lots', currency: { code: 'USD' } }, { balance: 0, currency: '' }],
    ['no record', [1], null],
  ])('wallet: %s', (_case, value, expected) => {
    expect(checkWallet(value)).toEqual(expected)
  })

  it.each([
    [
      'a sound account',
      { tier: 'pro', credits: 5, dailyUsed: 1, creditsUsedToday: 2, weeklyUsage: [{ date: '2026-12-01', count: 1, credits_used: 0 }], subscriptionEnd: '2027-01-01' },
      { tier: 'pro', credits: 5, dailyUsed: 1, creditsUsedToday: 2, weeklyUsage: [{ date: '2026-12-01', count: 1, credits_used: 0 }], subscriptionEnd: '2027-01-01' },
    ],
    ['fields of the wrong kind', { tier: { n: 'pro' }, credits: '5', dailyUsed: null, subscriptionEnd: 1, weeklyUsage: 'none' }, { weeklyUsage: [] }],
    ['usage days that cannot be read', { weeklyUsage: [null, { count: 1 }, { date: '2026-12-01', count: 'x' }] }, { weeklyUsage: [{ date: '2026-12-01' }] }],
    ['no record', 'pro', null],
  ])('account: %s', (_case, value, expected) => {
    expect(checkAccount(value)).toEqual(expected)
  })

  it.each([
    ['sound keys', { keys: [{ id: 'k1', name: 'Laptop', key_prefix: 'vk_1' }] }, [{ id: 'k1', name: 'Laptop', key_prefix: 'vk_1' }]],
    ['keys of the wrong kind', { keys: [null, { id: {} }, { id: 'k2', name: {}, key_prefix: 3 }] }, [{ id: 'k2', name: '', key_prefix: '' }]],
    ['keys that are an object', { keys: { k1: {} } }, []],
  ])('API keys: %s', (_case, reply, expected) => {
    expect(checkApiKeys(reply)).toEqual(expected)
  })
})

describe('update offer', () => {
  const offer = { rid: 1, version: '0.2.8', currentVersion: '0.2.7', date: null, body: 'Fixes', rawJson: { version: '0.2.8' } }

  it('none is no update; a sound offer is kept', () => {
    expect(checkUpdateOffer(null)).toBeNull()
    expect(checkUpdateOffer(offer)).toEqual(offer)
  })

  it('notes of the wrong kind are dropped', () => {
    expect(checkUpdateOffer({ ...offer, body: { en: 'x' }, date: 5 })).toEqual({ ...offer, body: null, date: null })
  })

  it.each([
    ['a version that is a number', { ...offer, version: 2 }],
    ['no version', { ...offer, version: '' }],
    ['no handle', { ...offer, rid: '1' }],
    ['a text', '0.2.8'],
  ])('%s is refused', (_case, value) => {
    expect(() => checkUpdateOffer(value)).toThrow(Error)
  })
})
