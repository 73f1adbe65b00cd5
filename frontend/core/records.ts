// Server records are checked here before they enter the store, and again when the store reads
// itself back at start: a text field is text, a list is a list. A field of the wrong kind is
// dropped (an optional one) or left empty (one the views need); a record that cannot be read at
// all (no identity, not an object) is left out of its list. No reply of the wrong shape can then
// reach a view that reads it, nor stay in the stored state to fault the next start too.
import i18n from 'i18next'
import type { CatalogSkill, FavoriteEntry, SkillCollection, UserInfo } from './types'

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

export const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined)
export const number = (value: unknown): number | undefined => (typeof value === 'number' && Number.isFinite(value) ? value : undefined)
/** A count: a whole number, not negative. */
export const count = (value: unknown): number | undefined => {
  const n = number(value)
  return n !== undefined && Number.isInteger(n) && n >= 0 ? n : undefined
}

// An identity: text, or a number the server sent for one.
export function identity(value: unknown): string | undefined {
  if (typeof value === 'string' && value !== '') return value
  return number(value) === undefined ? undefined : String(value)
}

export function list<T>(value: unknown, check: (item: unknown) => T | null): T[] {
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

/** The error of a reply that cannot be read at all, in the interface language. */
export function unreadableReply(): Error {
  return new Error(i18n.t('records.unreadable'))
}

/** A reply's JSON, for its check; a body that is not JSON is a reply of the wrong shape. */
export async function jsonOf(res: Response): Promise<unknown> {
  try {
    return await res.json()
  } catch (e) {
    // A body that stopped coming (a time-out, a lost connection) fails as it did.
    if (e instanceof SyntaxError) throw unreadableReply()
    throw e
  }
}

// Copies the keys whose value is text; a key of another kind is left out.
function keepTexts(from: Record<string, unknown>, into: Record<string, unknown>, keys: readonly string[]) {
  for (const key of keys) {
    const field = text(from[key])
    if (field !== undefined) into[key] = field
    else delete into[key]
  }
}

// A list that is the reply itself, or the reply's `member`.
const listIn = (reply: unknown, member: string): unknown => (Array.isArray(reply) ? reply : isRecord(reply) ? reply[member] : undefined)

export interface UserSkillRecord {
  id: string
  slug: string
  name: string
  currentVersion: number
  description?: string
  category?: string
  visibility?: string
  updatedAt?: string
  updated_at?: string
  [key: string]: unknown
}

const USER_SKILL_OPTIONAL_TEXTS = ['description', 'category', 'visibility', 'updatedAt', 'updated_at'] as const

/** One of the user's own skills; its version is a count, so anything else reads as 0. */
export function checkUserSkill(value: unknown): UserSkillRecord | null {
  if (!isRecord(value)) return null
  const id = identity(value.id)
  if (id === undefined) return null
  const skill: Record<string, unknown> = { ...value, id, slug: text(value.slug) ?? '', name: text(value.name) ?? '' }
  skill.currentVersion = count(value.currentVersion) ?? 0
  keepTexts(value, skill, USER_SKILL_OPTIONAL_TEXTS)
  return skill as UserSkillRecord
}

/** The user's skills from a reply that is the list, or holds it as `skills`; any other reply is refused. */
export function checkUserSkills(reply: unknown): UserSkillRecord[] {
  const skills = listIn(reply, 'skills')
  if (!Array.isArray(skills)) throw unreadableReply()
  return list(skills, checkUserSkill)
}

export interface PublicSkillRecord {
  id: string
  slug: string
  name: string
  description: string
  description_zh?: string
  category?: string
  tags?: string[]
  currentVersion?: number
  views?: number
  downloads?: number
  updated_at?: string
  updatedAt?: string
  coverUrl?: string | null
  ownerName?: string | null
  ownerId?: string | null
  ownerAvatar?: string | null
  [key: string]: unknown
}

const PUBLIC_OPTIONAL_TEXTS = ['description_zh', 'category', 'updated_at', 'updatedAt'] as const
const PUBLIC_OPTIONAL_NUMBERS = ['currentVersion', 'views', 'downloads'] as const
// The listing's snake-case names, read before the camel-case ones the views use.
const PUBLIC_LINKS = [
  ['coverUrl', 'cover_url'],
  ['ownerName', 'owner_name'],
  ['ownerId', 'owner_id'],
  ['ownerAvatar', 'owner_avatar'],
] as const

/** A public listing's entry. */
export function checkPublicSkill(value: unknown): PublicSkillRecord | null {
  if (!isRecord(value)) return null
  const id = identity(value.id)
  if (id === undefined) return null
  const skill: Record<string, unknown> = { ...value, id, slug: text(value.slug) ?? '', name: text(value.name) ?? '', description: text(value.description) ?? '' }
  keepTexts(value, skill, PUBLIC_OPTIONAL_TEXTS)
  for (const key of PUBLIC_OPTIONAL_NUMBERS) {
    const field = number(value[key])
    if (field !== undefined) skill[key] = field
    else delete skill[key]
  }
  if (value.tags === undefined) delete skill.tags
  else skill.tags = textList(value.tags)
  for (const [camel, snake] of PUBLIC_LINKS) skill[camel] = text(value[snake]) ?? text(value[camel]) ?? null
  return skill as PublicSkillRecord
}

export interface PublicSkillPageRecord {
  skills: PublicSkillRecord[]
  page?: number
  page_size?: number
  total?: number
  [key: string]: unknown
}

/** A page of the public listing; its numbers are dropped unless they are counts. */
export function checkPublicSkillPage(reply: unknown): PublicSkillPageRecord {
  const from = isRecord(reply) ? reply : {}
  const page: PublicSkillPageRecord = { ...from, skills: list(from.skills, checkPublicSkill) }
  for (const key of ['page', 'page_size', 'total'] as const) {
    const field = count(from[key])
    if (field !== undefined) page[key] = field
    else delete page[key]
  }
  return page
}

export interface FileRecord {
  filepath: string
  content: string
}

/** A file of a skill: its path and its text. */
export function checkFile(value: unknown): FileRecord | null {
  if (!isRecord(value)) return null
  const filepath = text(value.filepath)
  const content = text(value.content)
  if (!filepath || content === undefined) return null
  return { ...value, filepath, content }
}

/** A skill's files from a reply that is the list, or holds it as `files`. */
export function checkFiles(reply: unknown): FileRecord[] {
  return list(listIn(reply, 'files'), checkFile)
}

export interface StreamEventRecord {
  type: string
  /** A piece of text only: another kind would end up in the text as JSON. */
  text?: string
  generation_id?: unknown
  message?: string
  usage?: { daily_remaining?: number | null }
  [key: string]: unknown
}

/** One event of an AI stream; none without a type. */
export function checkStreamEvent(value: unknown): StreamEventRecord | null {
  if (!isRecord(value)) return null
  const type = text(value.type)
  if (type === undefined) return null
  const event: Record<string, unknown> = { ...value, type }
  keepTexts(value, event, ['message', 'text'])
  delete event.usage
  if (isRecord(value.usage) && 'daily_remaining' in value.usage) {
    const remaining = number(value.usage.daily_remaining)
    event.usage = { daily_remaining: remaining !== undefined && remaining >= 0 ? remaining : null }
  }
  return event as StreamEventRecord
}

export interface WalletRecord {
  balance: number
  currency: string
}

export function checkWallet(value: unknown): WalletRecord | null {
  if (!isRecord(value)) return null
  return { balance: number(value.balance) ?? 0, currency: text(value.currency) ?? '' }
}

export interface AccountRecord {
  tier?: string
  credits?: number
  dailyUsed?: number
  creditsUsedToday?: number
  weeklyUsage?: { date: string; count?: number; credits_used?: number }[]
  subscriptionEnd?: string
}

const ACCOUNT_NUMBERS = ['credits', 'dailyUsed', 'creditsUsedToday'] as const

function checkUsageDay(value: unknown): { date: string; count?: number; credits_used?: number } | null {
  if (!isRecord(value)) return null
  const date = text(value.date)
  if (!date) return null
  const day: { date: string; count?: number; credits_used?: number } = { date }
  for (const key of ['count', 'credits_used'] as const) {
    const field = number(value[key])
    if (field !== undefined) day[key] = field
  }
  return day
}

/** The account's figures; a field of the wrong kind is dropped and the views show their default. */
export function checkAccount(value: unknown): AccountRecord | null {
  if (!isRecord(value)) return null
  const account: AccountRecord = {}
  const tier = text(value.tier)
  if (tier !== undefined) account.tier = tier
  for (const key of ACCOUNT_NUMBERS) {
    const field = number(value[key])
    if (field !== undefined) account[key] = field
  }
  if (value.weeklyUsage !== undefined) account.weeklyUsage = list(value.weeklyUsage, checkUsageDay)
  const end = text(value.subscriptionEnd)
  if (end !== undefined) account.subscriptionEnd = end
  return account
}

export interface ApiKeyRecord {
  id: string
  name: string
  key_prefix: string
}

export function checkApiKey(value: unknown): ApiKeyRecord | null {
  if (!isRecord(value)) return null
  const id = identity(value.id)
  if (id === undefined) return null
  return { id, name: text(value.name) ?? '', key_prefix: text(value.key_prefix) ?? '' }
}

export function checkApiKeys(reply: unknown): ApiKeyRecord[] {
  return list(listIn(reply, 'keys'), checkApiKey)
}

export interface UpdateOfferRecord {
  rid: number
  version: string
  currentVersion: string
  date?: string | null
  body?: string | null
  rawJson: Record<string, unknown>
}

/** The updater's offer: none when there is no update, refused when it cannot be read. */
export function checkUpdateOffer(value: unknown): UpdateOfferRecord | null {
  if (value === null || value === undefined) return null
  const version = isRecord(value) ? text(value.version) : undefined
  const currentVersion = isRecord(value) ? text(value.currentVersion) : undefined
  const rid = isRecord(value) ? number(value.rid) : undefined
  if (!isRecord(value) || !version || currentVersion === undefined || rid === undefined) throw unreadableReply()
  return { rid, version, currentVersion, date: text(value.date) ?? null, body: text(value.body) ?? null, rawJson: isRecord(value.rawJson) ? value.rawJson : {} }
}
