// Why an install failed, in words the user can act on: a bound of the GitHub fetch or
// another fault of ours in the user's language, or the back end's own error text.
import i18n from '../i18n'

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

// Text from outside (the back end passes on what the system and the server said): one line, cut short.
const OUTSIDE_LIMIT = 200

function outsideText(text: string): string | null {
  const line = text.replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029\s]+/g, ' ').trim()
  if (!line) return null
  const chars = [...line]
  return chars.length > OUTSIDE_LIMIT ? `${chars.slice(0, OUTSIDE_LIMIT).join('')}…` : line
}

/** The reason for the user, or null when the failure says nothing they can act on. */
export function installFailureReason(error: unknown): string | null {
  if (error instanceof InstallProblem) return outsideText(i18n.t(`installFailure.${error.key}`, error.values))
  // A failing command rejects with its text; a wrapper keeps it as the cause.
  if (typeof error === 'string') return outsideText(error)
  if (error instanceof Error && typeof error.cause === 'string') return outsideText(error.cause)
  return null
}

/** The page's own words, followed by the reason when there is one. */
export function withReason(words: string, reason: string | null | undefined): string {
  return reason ? i18n.t('installFailure.withReason', { message: words, reason }) : words
}

export function withFailureReason(words: string, error: unknown): string {
  return withReason(words, installFailureReason(error))
}
