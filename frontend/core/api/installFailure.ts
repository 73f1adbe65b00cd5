// Why an install failed, in words the user can act on: a bound of the GitHub fetch or
// another fault of ours in the user's language, or the back end's own error text.
import i18n from '../i18n'
import { outsideText } from '../lib/outsideText'

export type InstallProblemKey =
  | 'tooLarge'
  | 'tooDeep'
  | 'tooMany'
  | 'loops'
  | 'stalled'
  | 'tooSlow'
  | 'noFiles'
  | 'incomplete'
  | 'noSkillMd'
  | 'noContent'
  | 'noneFetched'
  | 'skillMdRequired'

/** A failure of ours: the message is for the console, the key and values name its text. */
export class InstallProblem extends Error {
  constructor(
    message: string,
    readonly key: InstallProblemKey,
    readonly values: Record<string, string | number> = {},
  ) {
    super(message)
    this.name = 'InstallProblem'
  }
}

// Refusals of the back end that the user can act on, told in the interface language.
const BACK_END_REFUSALS: Record<string, InstallProblemKey> = { 'SKILL.md is required': 'skillMdRequired' }

function backEndText(text: string): string | null {
  const key = Object.hasOwn(BACK_END_REFUSALS, text) ? BACK_END_REFUSALS[text] : undefined
  return key ? i18n.t(`installFailure.${key}`) : outsideText(text)
}

/** The reason for the user, or null when the failure says nothing they can act on. */
export function installFailureReason(error: unknown): string | null {
  if (error instanceof InstallProblem) return outsideText(i18n.t(`installFailure.${error.key}`, error.values))
  // A failing command rejects with its text; a wrapper keeps it as the cause.
  if (typeof error === 'string') return backEndText(error)
  if (error instanceof Error && typeof error.cause === 'string') return backEndText(error.cause)
  return null
}

/** The page's own words, followed by the reason when there is one. */
export function withReason(words: string, reason: string | null | undefined): string {
  return reason ? i18n.t('installFailure.withReason', { message: words, reason }) : words
}

export function withFailureReason(words: string, error: unknown): string {
  return withReason(words, installFailureReason(error))
}
