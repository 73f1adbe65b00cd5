import { afterEach, describe, expect, it, vi } from 'vitest'
import i18n from '@core/i18n'
import { boundedFetch, type RequestBound } from './requestBound'

// A server that takes the request and never answers; the request's abort ends the wait.
function silentServer() {
  vi.stubGlobal(
    'fetch',
    vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise((_, reject) => init.signal?.addEventListener('abort', () => reject(init.signal?.reason), { once: true })),
    ),
  )
}

afterEach(async () => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  await i18n.changeLanguage('en')
})

// The reason a request was given up is shown to the user after the action's words: in the page's language.
describe('a request given up says why in the page language', () => {
  it.each([
    ['en', { totalMs: 5_000, maxBytes: 1024 }, 'The server did not answer within 5 s'],
    ['zh', { totalMs: 5_000, maxBytes: 1024 }, '服务器在 5 秒内没有应答'],
    ['zh', { totalMs: 60_000, stallMs: 2_000, maxBytes: 1024 }, '服务器 2 秒没有发送任何数据'],
  ] as [string, RequestBound, string][])('%s: %j', async (language, bound, message) => {
    await i18n.changeLanguage(language)
    vi.useFakeTimers()
    silentServer()
    const given = boundedFetch('https://x/call', {}, bound).catch((e: unknown) => e)
    await vi.advanceTimersByTimeAsync(bound.stallMs ?? bound.totalMs)
    const error = (await given) as DOMException
    expect(error.name).toBe('TimeoutError')
    expect(error.message).toBe(message)
  })
})
