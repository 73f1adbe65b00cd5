// What the Discover page asks the catalog for, and how it reads the replies.
import type { CatalogPage, CatalogSkill, KolListReply, KolProfile } from '@core/types'

export const PAGE_SIZE = 12
export const SEARCH_LIMIT = 12
export const SEARCH_DELAY_MS = 300
export const KOL_LIMIT = 20
export const KOL_SORT = 'followers'
export const KOL_CATEGORY = 'kol'

export const CATEGORIES = [
  { id: 'all', labelKey: 'discover.categories.all' },
  { id: 'collections', labelKey: 'discover.categories.collections' },
  { id: KOL_CATEGORY, labelKey: 'discover.categories.kol' },
  { id: 'development', labelKey: 'discover.categories.development' },
  { id: 'devops', labelKey: 'discover.categories.devops' },
  { id: 'testing', labelKey: 'discover.categories.testing' },
  { id: 'documentation', labelKey: 'discover.categories.documentation' },
  { id: 'ai-ml', labelKey: 'discover.categories.aiMl' },
  { id: 'frontend', labelKey: 'discover.categories.frontend' },
  { id: 'backend', labelKey: 'discover.categories.backend' },
  { id: 'security', labelKey: 'discover.categories.security' },
] as const

export const SORTS = [
  { id: 'popular', labelKey: 'discover.sort.popular' },
  { id: 'newest', labelKey: 'discover.sort.newest' },
  { id: 'stars', labelKey: 'discover.sort.stars' },
  { id: 'name', labelKey: 'discover.sort.nameAz' },
] as const

// "all" filters nothing; "collections" is a type, not a category.
export function catalogFilter(category: string): { category?: string; type?: string } {
  if (category === 'all') return {}
  if (category === 'collections') return { type: 'collections' }
  return { category }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

// The catalog command passes the server's body through whatever its status, so an error
// body must not pass for an empty catalog. A reply that merely lacks `skills` is one.
export function readCatalogPage(reply: unknown): { skills: CatalogSkill[]; totalPages: number } {
  if (!isRecord(reply)) throw new Error('Unexpected catalog reply')
  const page = reply as CatalogPage
  if (reply.error !== undefined && reply.error !== null) throw new Error(`Catalog error: ${String(reply.error)}`)
  if (page.skills !== undefined && page.skills !== null && !Array.isArray(page.skills)) throw new Error('Unexpected catalog reply')
  if (page.skills === undefined && typeof reply.message === 'string') throw new Error(`Catalog error: ${reply.message}`)
  const totalPages = Number(page.pagination?.totalPages)
  return { skills: page.skills ?? [], totalPages: Number.isFinite(totalPages) && totalPages >= 1 ? Math.floor(totalPages) : 1 }
}

export function readKolList(reply: unknown): KolProfile[] {
  if (!isRecord(reply)) throw new Error('Unexpected author list reply')
  if (reply.error !== undefined && reply.error !== null) throw new Error(`Author list error: ${String(reply.error)}`)
  const kols = (reply as KolListReply).kols
  return Array.isArray(kols) ? kols : []
}
