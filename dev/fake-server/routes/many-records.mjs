// Test hook: `POST /__test/many-records` with `{count: N}` makes the list routes answer N generated
// records of the ordinary kind, whatever page size was asked for: the catalog (every category,
// one page) and the search answer N skills, the public listing N entries, and the pro account
// (`u-ada`) owns N more skills, each with one version. The skills' details and the entries' files
// are served, so each installs. `{count: 0}` (or a reset) ends it.
import { sendJson } from '../util.mjs'
import { bodyJson } from '../session.mjs'
import { userSkillStore } from './user-skills.mjs'

export const manyRecords = (ctx) => ctx.state.manyRecords ?? 0

const number = (i) => String(i + 1).padStart(5, '0')
const CATEGORIES = ['development', 'devops', 'testing', 'documentation', 'frontend', 'backend', 'security', 'ai-ml']

const skillMd = (slug, name, description) =>
  `---\nname: ${slug}\ndescription: ${description}\nauthor: bulk-author\n---\n\n# ${name}\n\n${description}\n\n## When to use\n\nUse this skill when the task matches its description.\n\n## Steps\n\n1. Read the relevant files.\n2. Apply the guidance below.\n3. Report what changed.\n`

// A catalog skill that installs from its own text, as the catalog's raw-text skills do.
export function generatedSkill(i) {
  const n = number(i)
  const name = `Bulk Skill ${n}`
  const slug = `bulk-skill-${n}`
  const description = `Generated skill number ${i + 1}, one of a long list.`
  return {
    id: `bulk-${n}`,
    name,
    slug,
    description,
    description_zh: `第 ${i + 1} 个生成的技能，长列表中的一个。`,
    author: 'bulk-author',
    category: CATEGORIES[i % CATEGORIES.length],
    tags: ['bulk', `group-${i % 10}`],
    simple_score: 3 + (i % 20) / 10,
    simple_rating: ['S', 'A', 'B'][i % 3],
    github_stars: 1000 + (i % 500),
    repo_url: '',
    skill_path: null,
    skill_md_raw: skillMd(slug, name, description),
    is_aggregator: false,
    downloads: 1_000_000 - i,
    created_at: '2026-06-01T10:00:00Z',
  }
}

export const generatedSkills = (count) => Array.from({ length: count }, (_, i) => generatedSkill(i))

// The index of a generated record by the number its id or slug ends with, while it is listed.
function listedIndex(ctx, key, pattern) {
  const m = pattern.exec(key)
  const i = m ? Number(m[1]) - 1 : -1
  return i >= 0 && i < manyRecords(ctx) ? i : null
}

/** The listed generated catalog skill with this slug, for its detail (a search's install reads it there). */
export function generatedSkillBySlug(ctx, slug) {
  const i = listedIndex(ctx, slug, /^bulk-skill-(\d{5})$/)
  return i === null ? null : generatedSkill(i)
}

/** The listed generated entry with this id with its files by version, as the sample entries have them. */
export function generatedEntryFiles(ctx, id) {
  const i = listedIndex(ctx, id, /^mk-bulk-(\d{5})$/)
  if (i === null) return null
  const { slug, name, description, currentVersion } = generatedEntry(i, '')
  return { currentVersion, files: { [currentVersion]: [{ filepath: 'SKILL.md', content: skillMd(slug.split('/')[1], name, description) }] } }
}

export function generatedEntry(i, origin) {
  const n = number(i)
  return {
    id: `mk-bulk-${n}`,
    slug: `bulk-author/bulk-entry-${n}`,
    name: `Bulk Entry ${n}`,
    description: `Generated listing entry number ${i + 1}.`,
    description_zh: `第 ${i + 1} 个生成的条目。`,
    category: CATEGORIES[i % CATEGORIES.length],
    tags: ['bulk', `group-${i % 10}`],
    currentVersion: 1,
    views: 5000 - (i % 5000),
    downloads: 900 - (i % 900),
    published_at: '2026-06-01T09:00:00Z',
    updated_at: '2026-06-02T12:00:00Z',
    // Every fourth has a cover, as the sample entries do.
    cover_url: i % 4 === 0 ? `${origin}/covers/bulk-${n}.svg` : null,
    owner_name: 'Bulk Author',
    owner_id: 'u-bulk',
    owner_avatar: null,
  }
}

function userSkill(i) {
  const n = number(i)
  const name = `Bulk Own Skill ${n}`
  const slug = `bulk-own-${n}`
  const description = `Generated own skill number ${i + 1}.`
  return {
    id: `us-bulk-${n}`,
    slug,
    name,
    description,
    category: CATEGORIES[i % CATEGORIES.length],
    tags: ['bulk'],
    visibility: ['public', 'unlisted', 'private'][i % 3],
    currentVersion: 1,
    publishedVersion: null,
    ownerId: 'u-ada',
    ownerName: 'Ada Lovelace',
    updated_at: '2026-06-02T12:00:00.000Z',
    versions: {
      1: { changeSummary: 'First release', source: 'web', createdAt: '2026-06-02T12:00:00.000Z', files: [{ filepath: 'SKILL.md', content: skillMd(slug, name, description) }] },
    },
  }
}

export const routes = [
  {
    method: 'POST',
    path: '/__test/many-records',
    handler(req, res, ctx) {
      const count = Number(bodyJson(ctx)?.count)
      const own = userSkillStore(ctx.state).skills
      for (let i = 0; i < manyRecords(ctx); i++) own.delete(`us-bulk-${number(i)}`)
      ctx.state.manyRecords = Number.isInteger(count) && count > 0 ? count : 0
      for (let i = 0; i < ctx.state.manyRecords; i++) {
        const skill = userSkill(i)
        own.set(skill.id, skill)
      }
      sendJson(res, 200, { ok: true, count: ctx.state.manyRecords })
    },
  },
]
