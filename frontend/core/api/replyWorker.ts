// The reply worker: a long list's reply is parsed and checked here, off the page's thread, and
// handed back in slices the page asks for one at a time, so taking them in never blocks a frame.
import { serveReplies, type ReplyRequest, type ReplyAnswer } from './replyReader'

const scope = self as unknown as { onmessage: ((e: MessageEvent<ReplyRequest>) => void) | null; postMessage(m: ReplyAnswer): void }
const serve = serveReplies((m) => scope.postMessage(m))
scope.onmessage = (e) => serve(e.data)
