// The upload path's own reading of a reply: status, headers and body as fetch would give them,
// the reply's bytes counted as they come, and a failed connection worded as the platform's fetch.
import { createFakeFetch, jsonResponse, streamResponse } from '../../test/fakeFetch'
import { watchedSend } from './watchedSend'

afterEach(() => vi.unstubAllGlobals())

const send = (reply: () => Response | Promise<Response>) => {
  vi.stubGlobal('fetch', createFakeFetch().on('PUT', () => true, reply).fetch)
  const moved = vi.fn()
  const res = watchedSend('https://x/up', { method: 'PUT', headers: { 'Content-Type': 'text/plain' }, body: 'bytes' }, new AbortController().signal, moved)
  return { res, moved }
}

it('gives the reply as fetch would, its bytes counted as they come', async () => {
  const { res, moved } = send(() => streamResponse(['{"version":', '2}'], 201))
  const reply = await res
  expect(reply.status).toBe(201)
  await expect(reply.json()).resolves.toEqual({ version: 2 })
  expect(moved.mock.calls.map(([bytes]) => bytes).filter((b) => b !== undefined)).toEqual([11, 13])
})

it.each([
  ['a JSON reply keeps its headers', () => jsonResponse(200, {}), 'application/json'],
  ['a reply without a body has none', () => new Response(null, { status: 204 }), null],
])('%s', async (_case, reply, contentType) => {
  const res = await send(reply).res
  expect(res.headers.get('content-type')).toBe(contentType)
  if (res.status === 204) expect(res.body).toBeNull()
})

it('a connection that fails is worded as the platform does', async () => {
  await expect(send(() => Promise.reject(new TypeError('socket hang up'))).res).rejects.toThrow(new TypeError('Load failed'))
})
