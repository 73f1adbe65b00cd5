import { checkCatalogSkills, checkCollections, checkFavorites, checkUserInfo } from './records'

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
