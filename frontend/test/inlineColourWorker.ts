// jsdom has no workers: the editor's colouring runs inline, answering at once, with the same code.
import { colourBlock } from '@core/components/lazy/editorColour'
import type { ColourWorker } from '@core/components/lazy/editorColours'
import type { ColourRequest } from '@core/components/lazy/editorColour.worker'

export class InlineColourWorker implements ColourWorker {
  onmessage: ColourWorker['onmessage'] = null
  onerror: ColourWorker['onerror'] = null
  constructor() {
    queueMicrotask(() => this.onmessage?.({ data: { type: 'ready' } }))
  }
  postMessage({ id, block }: ColourRequest) {
    queueMicrotask(() => this.onmessage?.({ data: { type: 'coloured', id, html: colourBlock(block) } }))
  }
  terminate() {}
}
