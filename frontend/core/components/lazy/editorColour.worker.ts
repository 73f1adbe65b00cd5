// The editor's colouring worker: a block whose grammar is slow costs this worker, which the page
// ends past its budget, and never the window.
import { colourBlock } from './editorColour'

export interface ColourRequest {
  id: number
  block: string
}
/** The block's HTML, a string per piece. */
export type ColourAnswer = { type: 'ready' } | { type: 'coloured'; id: number; html: string[] }

const scope = self as unknown as { onmessage: ((e: MessageEvent<ColourRequest>) => void) | null; postMessage(m: ColourAnswer): void }
scope.onmessage = (e) => scope.postMessage({ type: 'coloured', id: e.data.id, html: colourBlock(e.data.block) })
scope.postMessage({ type: 'ready' })
