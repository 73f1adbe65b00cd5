// Server records are checked here before they enter the store, and again when the store reads
// itself back at start: a text field is text, a list is a list. A field of the wrong kind is
// dropped (an optional one) or left empty (one the views need); a record that cannot be read at
// all (no identity, not an object) is left out of its list. No reply of the wrong shape can then
// reach a view that reads it, nor stay in the stored state to fault the next start too.
import type { CatalogSkill, FavoriteEntry, SkillCollection, UserInfo } from './types'

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined)
const number = (value: unknown): number | undefined => (typeof value === 'number' && Number.isFinite(value) ? value : undefined)

// An identity: text, or a number the server sent for one.
function identity(value: unknown): string | undefined {
  if (typeof value === 'string' && value !== '') return value
  return number(value) === undefined ? undefined : String(value)
}

function list<T>(value: unknown, check: (item: unknown) => T | null): T[] {
  if (!Array.isArray(value)) return []
  const kept: T[] = []
  for (const item of value) {
    const checked = check(item)
    if (checked !== null) kept.push(checked)
  }
  return kept
}

export function textList(value: unknown): string[] {
  return list(value, (item) => text(item) ?? null)
}

const USER_TEXTS = ['name', 'github_username', 'avatar_url', 'email'] as const

/** The user's record with its four text fields, each kept only when it is text; null for a non-record. */
export function checkUserInfo(value: unknown): UserInfo | null {
  if (!isRecord(value)) return null
  const user: UserInfo = {}
  for (const key of USER_TEXTS) {
    const field = text(value[key])
    if (field !== undefined) user[key] = field
  }
  return user
}

const SKILL_TEXTS = ['name', 'slug', 'description', 'author', 'category', 'repo_url'] as const
const SKILL_OPTIONAL_TEXTS = ['description_zh', 'skill_md_raw'] as const

/** A catalog skill; fields the front end does not read pass through as the server sent them. */
export function checkCatalogSkill(value: unknown): CatalogSkill | null {
  if (!isRecord(value)) return null
  const id = identity(value.id)
  if (id === undefined) return null
  const skill: Record<string, unknown> = { ...value, id }
  for (const key of SKILL_TEXTS) skill[key] = text(value[key]) ?? ''
  for (const key of SKILL_OPTIONAL_TEXTS) if (text(value[key]) === undefined) delete skill[key]
  if (value.tags === undefined) delete skill.tags
  else skill.tags = textList(value.tags)
  skill.simple_score = number(value.simple_score) ?? null
  skill.simple_rating = text(value.simple_rating) ?? null
  if (value.github_stars !== undefined) skill.github_stars = number(value.github_stars) ?? null
  if (value.skill_path !== undefined && value.skill_path !== null && text(value.skill_path) === undefined) delete skill.skill_path
  if (value.is_aggregator !== undefined && typeof value.is_aggregator !== 'boolean') delete skill.is_aggregator
  return skill as unknown as CatalogSkill
}

export function checkCatalogSkills(value: unknown): CatalogSkill[] {
  return list(value, checkCatalogSkill)
}

export function checkFavorite(value: unknown): FavoriteEntry | null {
  if (!isRecord(value)) return null
  const skill = checkCatalogSkill(value.skill)
  const id = identity(value.id)
  if (skill === null || id === undefined) return null
  return { id, skill_id: identity(value.skill_id) ?? skill.id, skill }
}

export function checkFavorites(value: unknown): FavoriteEntry[] {
  return list(value, checkFavorite)
}

export function checkCollection(value: unknown): SkillCollection | null {
  if (!isRecord(value)) return null
  const id = identity(value.id)
  if (id === undefined) return null
  return { id, name: text(value.name) ?? '', description: text(value.description) ?? '', skills: checkCatalogSkills(value.skills) }
}

export function checkCollections(value: unknown): SkillCollection[] {
  return list(value, checkCollection)
}
