import { refractor } from 'refractor/core'
import { InlineMarkdownWorker } from '../../../test/inlineMarkdownWorker'
import type { ParseRequest } from './protocol'
import { setMarkdownWorkerFactory } from './runner'
import { PREVIEWS_WARM_MARK, WARM_SAMPLE, warmPreviews } from './warmup'

// The languages most skills' code blocks are in, and what the front matter is shown in.
const COMMON = ['bash', 'python', 'javascript', 'typescript', 'json', 'yaml']

describe('readying the previews', () => {
  it('has the worker parse its sample once, which loads the commonest grammars', async () => {
    const posted: string[] = []
    setMarkdownWorkerFactory(() => {
      const worker = new InlineMarkdownWorker()
      const post = worker.postMessage.bind(worker)
      worker.postMessage = (request: ParseRequest) => {
        posted.push(request.text)
        post(request)
      }
      return worker
    })
    expect(COMMON.filter((language) => refractor.registered(language))).toEqual([])
    warmPreviews()
    warmPreviews()
    await vi.waitFor(() => expect(performance.getEntriesByName(PREVIEWS_WARM_MARK)).toHaveLength(1))
    expect(COMMON.filter((language) => !refractor.registered(language))).toEqual([])
    expect(posted).toEqual([WARM_SAMPLE])
  })
})
