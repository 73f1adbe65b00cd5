// The diff worker: a changed file's line diff is computed here, off the page's thread.
import { answerDiff, type DiffAnswer, type DiffRequest } from './diffRows'

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<DiffRequest>) => void) | null
  postMessage(m: DiffAnswer, transfer: Transferable[]): void
}
scope.onmessage = (e) => {
  const answer = answerDiff(e.data)
  scope.postMessage(answer, [answer.kinds.buffer, answer.index.buffer])
}
