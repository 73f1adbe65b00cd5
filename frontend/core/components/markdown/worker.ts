// The preview worker's script holds only this. The web view evaluates a module worker's script
// again when a chunk loaded later imports from it (the grammars' chunks share the bundler's
// helpers), and a second copy of the parser would answer cold, without its grammars. Requests
// that come while the parser loads wait for it.
import type { ParseRequest } from './protocol'

const waiting: ParseRequest[] = []
self.onmessage = (e: MessageEvent<ParseRequest>) => void waiting.push(e.data)
import('./listen').then(
  ({ listen }) => listen(waiting),
  (e) =>
    // Thrown from a task of its own, it ends up as the worker's error, which the page handles.
    setTimeout(() => {
      throw e
    }),
)
