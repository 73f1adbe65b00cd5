// jsdom has no workers: the previews' parse runs inline, answering once its grammars load, with the same code.
import { answerRequest, type ParseRequest } from '@core/components/markdown/protocol'
import type { WorkerLike } from '@core/components/markdown/runner'

export class InlineMarkdownWorker implements WorkerLike {
  onmessage: WorkerLike['onmessage'] = null
  onerror: WorkerLike['onerror'] = null
  postMessage(request: ParseRequest) {
    void answerRequest(request, (answer) => this.onmessage?.({ data: answer }))
  }
  terminate() {}
}
