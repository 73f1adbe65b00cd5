// What the page and the preview worker say to each other.
import { parseMarkdown, type ParseOutcome } from './parse'

export interface ParseRequest {
  id: number
  text: string
  gfm: boolean
}

export type WorkerAnswer = { type: 'ready' } | { type: 'parsed'; id: number; outcome: ParseOutcome }

export function answerRequest(request: ParseRequest): WorkerAnswer {
  let outcome: ParseOutcome
  try {
    outcome = parseMarkdown(request.text, request.gfm)
  } catch (e) {
    // A tree too deep for the converter's recursion, or a parser fault.
    console.error('[markdown] parse failed:', e)
    outcome = { kind: 'fault' }
  }
  return { type: 'parsed', id: request.id, outcome }
}
