// Figures for reading an AI stream: one long event that arrives in many pieces must cost about
// what its bytes do, not a pass over everything received so far at every piece.
import { bench, describe } from 'vitest'
import { generateSkill } from './contentApi'

const CHUNK = 64 * 1024
const event = new TextEncoder().encode(`data: ${JSON.stringify({ type: 'content', text: 'x'.repeat(10 * 1024 * 1024) })}\n`)
const request = { description: 'A skill that writes tests', category: 'development', context: { tool: 'claude' as const, language: 'en' as const } }

function reply(): Response {
  let at = 0
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      if (at >= event.byteLength) return controller.close()
      controller.enqueue(event.subarray(at, at + CHUNK))
      at += CHUNK
    },
  })
  return new Response(body, { status: 200 })
}

describe('AI stream', () => {
  bench('one 10 MB event in 64 KB pieces', async () => {
    globalThis.fetch = async () => reply()
    let length = 0
    await generateSkill('tok', request, (e) => (length = typeof e.text === 'string' ? e.text.length : 0))
    if (length !== 10 * 1024 * 1024) throw new Error('the event did not arrive whole')
  }, { iterations: 3, warmupIterations: 0 })
})
