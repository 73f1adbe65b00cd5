// jsdom has no workers: the previews' parse runs inline, answering at once, with the same code.
import { answerRequest, type ParseRequest } from '@core/components/markdown/protocol'
import type { WorkerLike } from '@core/components/markdown/runner'

export class InlineMarkdownWorker implements WorkerLike {
  onmessage: WorkerLike['onmessage'] = null
  onerror: WorkerLike['onerror'] = null
  postMessage(request: ParseRequest) {
    answerRequest(request, (answer) => this.onmessage?.({ data: answer }))
  }
  terminate() {}
}
