// Conversions and names shared by the marketplace page and its preview.
import type { PublicSkill, PublicSkillPage, PublicSkillsQuery } from '../../core/api/contentApi'
import type { CatalogSkill } from '../../core/types'

export const PAGE_SIZE = 12

export const CATEGORIES = [
  ['all', 'all'],
  ['development', 'development'],
  ['devops', 'devops'],
  ['testing', 'testing'],
  ['documentation', 'documentation'],
  ['ai-ml', 'aiMl'],
  ['frontend', 'frontend'],
  ['backend', 'backend'],
  ['security', 'security'],
  ['other', 'other'],
] as const

export const SORTS = [
  ['published_at_desc', 'newest'],
  ['updated_at_desc', 'recentlyUpdated'],
  ['views_desc', 'mostViewed'],
  ['downloads_desc', 'mostDownloaded'],
  ['name_asc', 'nameAz'],
] as const

/** A listing entry as the shared card and the installers take it; never fetched from GitHub. */
export function toCatalogSkill(skill: PublicSkill): CatalogSkill {
  return {
    id: skill.id,
    name: skill.name,
    slug: skill.slug,
    description: skill.description,
    description_zh: skill.description_zh,
    category: skill.category ?? '',
    tags: skill.tags,
    author: skill.ownerName || 'User',
    repo_url: '',
    skill_md_raw: '',
    skill_path: null,
    simple_score: null,
    simple_rating: null,
  }
}

/** The folder of a personal install: the slug, else the name folded, else "skill". */
export function personalFolderName(skill: Pick<PublicSkill, 'slug' | 'name'>): string {
  const slug = (skill.slug ?? '').trim()
  if (slug) return slug
  const folded = (skill.name ?? '')
    .toLowerCase()
    .replace(/[^a-z0-9\s-]/g, '')
    .replace(/\s+/g, '-')
    .replace(/-+/g, '-')
  return folded || 'skill'
}

export function cardPath(slug: string | undefined): string {
  return `/web/skills/${(slug ?? '').replaceAll('/', '-')}`
}

export interface ListingFilters {
  page: number
  pageSize: number
  q: string
  category: string
  tag: string
  coverOnly: boolean
  sort: string
}

export function listingQuery(f: ListingFilters): PublicSkillsQuery {
  const query: PublicSkillsQuery = { page: f.page, pageSize: f.pageSize }
  if (f.q) query.q = f.q
  if (f.category !== 'all') query.category = f.category
  if (f.tag) query.tag = f.tag
  if (f.coverOnly) query.hasCover = true
  query.sort = f.sort
  return query
}

/** The SKILL.md at the skill's root, in any letter case. */
export function rootSkillMd(files: readonly { filepath: string; content: string }[] | null | undefined): string {
  return files?.find((f) => f.filepath.toLowerCase() === 'skill.md')?.content ?? ''
}

export function pageNumbers(reply: Partial<PublicSkillPage>) {
  return { page: reply.page || 1, pageSize: reply.page_size || PAGE_SIZE, total: reply.total ?? 0 }
}

export function stripNumbers(page: number, pageSize: number, total: number, held: number) {
  const totalPages = Math.max(1, Math.ceil(total / pageSize))
  const first = (page - 1) * pageSize + 1
  const last = Math.min(total, page * pageSize)
  const shown = Math.max(0, Math.min(held, last - first + 1))
  return { totalPages, shown }
}
