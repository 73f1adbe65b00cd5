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

export function answerRequest(request: ParseRequest, post: (answer: WorkerAnswer) => void) {
  let outcome: ParseOutcome
  try {
    outcome =
      request.language !== undefined
        ? parseCode(request.text, request.language)
        : parseMarkdown(request.text, request.gfm, (early) => post({ type: 'early', id: request.id, outcome: early }))
  } catch (e) {
    // A tree too deep for the converter's recursion, or a parser fault.
    console.error('[markdown] parse failed:', e)
    outcome = { kind: 'fault' }
  }
  post({ type: 'parsed', id: request.id, outcome })
}
