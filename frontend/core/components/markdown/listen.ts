// The preview worker's listener: Markdown is parsed here, off the page's thread, so a text the
// parser is slow on costs this worker (which the page ends past its budget) and never the window.
import { answerRequest, type ParseRequest, type WorkerAnswer } from './protocol'

const scope = self as unknown as { onmessage: ((e: MessageEvent<ParseRequest>) => void) | null; postMessage(m: WorkerAnswer): void }
const post = (answer: WorkerAnswer) => scope.postMessage(answer)

/** Answers the page from now on, starting with the requests that came while this loaded. */
export function listen(waiting: ParseRequest[]) {
  scope.onmessage = (e) => void answerRequest(e.data, post)
  post({ type: 'ready' })
  for (const request of waiting) void answerRequest(request, post)
}
