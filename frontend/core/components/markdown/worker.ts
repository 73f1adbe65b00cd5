// The preview worker: Markdown is parsed here, off the page's thread, so a text the parser is
// slow on costs this worker (which the page ends past its budget) and never the window.
import { answerRequest, type ParseRequest, type WorkerAnswer } from './protocol'

const scope = self as unknown as { onmessage: ((e: MessageEvent<ParseRequest>) => void) | null; postMessage(m: WorkerAnswer): void }
scope.onmessage = (e) => void answerRequest(e.data, (answer) => scope.postMessage(answer))
scope.postMessage({ type: 'ready' })
