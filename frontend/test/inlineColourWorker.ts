// jsdom has no workers: the editor's colouring runs inline, answering at once, with the same code.
// Loaded when first used: it registers every grammar, which test files of the preview's own loading
// must not find already there.
const colouring = () => import('@core/components/lazy/editorColour')
import type { ColourWorker } from '@core/components/lazy/editorColours'
import type { ColourRequest } from '@core/components/lazy/editorColour.worker'

export class InlineColourWorker implements ColourWorker {
  onmessage: ColourWorker['onmessage'] = null
  onerror: ColourWorker['onerror'] = null
  constructor() {
    queueMicrotask(() => this.onmessage?.({ data: { type: 'ready' } }))
  }
  postMessage({ id, block }: ColourRequest) {
    void colouring().then(({ colourBlock }) => this.onmessage?.({ data: { type: 'coloured', id, html: colourBlock(block) } }))
  }
  terminate() {}
}
