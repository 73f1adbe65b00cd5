// jsdom has no workers: line diffs are computed inline, answering at once, with the same code.
import { answerDiff, type DiffRequest, type DiffWorkerLike } from '@workspace/my-skills/diffRows'

export class InlineDiffWorker implements DiffWorkerLike {
  onmessage: DiffWorkerLike['onmessage'] = null
  onerror: DiffWorkerLike['onerror'] = null
  postMessage(request: DiffRequest) {
    this.onmessage?.({ data: answerDiff(request) })
  }
  terminate() {}
}
