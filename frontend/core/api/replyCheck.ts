// Long list replies are read and checked here: in the reply worker (replyWorker.ts), or on the
// page where no worker can run. The checks are those of core/records.ts; only where they run moves.
import { checkCatalogSkills, checkPublicSkillPage, checkUserSkills, isRecord } from '../records'
import { consoleText } from '../lib/consoleText'
import type { CatalogSkill } from '../types'

/**
 * - `catalogPage`: a catalog page, whose `skills` (when a list) are checked; the rest as it came.
 * - `searchSkills`: a search's skills, one per slug, checked; a reply that is no list is refused.
 * - `userSkills`: the user's skills (the list, or the reply's `skills`); any other reply is refused.
 * - `publicPage`: a page of the public listing.
 */
export type ReplyKind = 'catalogPage' | 'searchSkills' | 'userSkills' | 'publicPage'

// One entry per slug; a later entry of a seen slug wins only with strictly more stars.
function dedupeBySlug(skills: CatalogSkill[]): CatalogSkill[] {
  const kept = new Map<string, CatalogSkill>()
  for (const skill of skills) {
    const seen = kept.get(skill.slug)
    if (!seen || (skill.github_stars ?? 0) > (seen.github_stars ?? 0)) kept.set(skill.slug, skill)
  }
  return [...kept.values()]
}

/** A checked reply in two pieces, so its list can travel in slices: `list` goes in as `member` of `head`, or is the reply. */
export interface CheckedReply {
  head: unknown
  list: unknown[] | null
  member: string | null
  /** The reply as one console line (escaped and cut), for the kinds whose reply is logged. */
  logged?: string
}

/** Why a reply cannot be read: not JSON (`syntax`, with the reader's message), or JSON of the wrong shape. */
export class ReplyRefused extends Error {
  constructor(
    message: string,
    readonly syntax: boolean,
    /** The reply as one console line, where its kind is logged. */
    readonly logged?: string,
  ) {
    super(message)
  }
}

function withoutMember(reply: Record<string, unknown>, member: string): Record<string, unknown> {
  const { [member]: _, ...head } = reply
  return head
}

/** Reads and checks one reply's text. Throws ReplyRefused for a text that is not JSON or a reply of the wrong shape. */
export function checkReplyText(kind: ReplyKind, text: string): CheckedReply {
  let reply: unknown
  try {
    reply = JSON.parse(text)
  } catch (e) {
    throw new ReplyRefused(e instanceof Error ? e.message : String(e), true)
  }
  switch (kind) {
    case 'catalogPage':
      if (!isRecord(reply) || !Array.isArray(reply.skills)) return { head: reply, list: null, member: null }
      return { head: withoutMember(reply, 'skills'), list: checkCatalogSkills(reply.skills), member: 'skills' }
    case 'searchSkills':
      if (!Array.isArray(reply)) throw new ReplyRefused('The search reply is not a list', false)
      // One per slug as the server sent them, then checked: as the list was read before.
      return { head: null, list: checkCatalogSkills(dedupeBySlug(reply as CatalogSkill[])), member: null }
    case 'userSkills': {
      const logged = consoleText(reply)
      const inside = isRecord(reply) ? reply.skills : undefined
      if (!Array.isArray(reply) && !Array.isArray(inside)) throw new ReplyRefused('The skill list reply is not a list', false, logged)
      return { head: null, list: checkUserSkills(reply), member: null, logged }
    }
    case 'publicPage': {
      const page = checkPublicSkillPage(reply)
      return { head: withoutMember(page, 'skills'), list: page.skills, member: 'skills' }
    }
  }
}

/** The reply again from its pieces. */
export function joinReply({ head, list, member }: CheckedReply): unknown {
  if (list === null) return head
  if (member === null) return list
  return { ...(head as Record<string, unknown>), [member]: list }
}
