// What the page and the preview worker say to each other.
import { parseCode, parseMarkdown, type ParseOutcome } from './parse'

export interface ParseRequest {
  id: number
  text: string
  gfm: boolean
  /** Set for a file shown as code in this language rather than as Markdown. */
  language?: string
}

// "early": the tree before its code is highlighted, kept in case the highlighting runs out of time.
export type WorkerAnswer = { type: 'ready' } | { type: 'parsed' | 'early'; id: number; outcome: ParseOutcome }

/** Answers at once when the text needs no grammar that is not loaded yet, else once they are. */
export function answerRequest(request: ParseRequest, post: (answer: WorkerAnswer) => void): void | Promise<void> {
  const failed = (e: unknown): ParseOutcome => {
    // A tree too deep for the converter's recursion, or a parser fault.
    console.error('[markdown] parse failed:', e)
    return { kind: 'fault' }
  }
  const answer = (outcome: ParseOutcome) => post({ type: 'parsed', id: request.id, outcome })
  let outcome: ParseOutcome | Promise<ParseOutcome>
  try {
    outcome =
      request.language !== undefined
        ? parseCode(request.text, request.language)
        : parseMarkdown(request.text, request.gfm, (early) => post({ type: 'early', id: request.id, outcome: early }))
  } catch (e) {
    outcome = failed(e)
  }
  if (outcome instanceof Promise) return outcome.catch(failed).then(answer)
  answer(outcome)
}
