import { IDLE_AFTER_MS, whenIdle } from './whenIdle'

// A window whose load, visibility and frames the test drives; timers are vitest's.
function setup({ loaded = false, hidden = false } = {}) {
  const events = new Map<string, () => void>()
  const documentEvents = new Map<string, () => void>()
  const frames: ((time: number) => void)[] = []
  let clock = 0
  const document = {
    readyState: loaded ? 'complete' : 'loading',
    visibilityState: hidden ? 'hidden' : 'visible',
    addEventListener: (type: string, listener: () => void) => documentEvents.set(type, listener),
  }
  const win = {
    document,
    addEventListener: (type: string, listener: () => void) => events.set(type, listener),
    setTimeout: (callback: () => void, ms: number) => setTimeout(callback, ms),
    requestAnimationFrame: (callback: (time: number) => void) => frames.push(callback),
  } as unknown as Parameters<typeof whenIdle>[1]
  const task = vi.fn()
  whenIdle(task, win)
  // Draws the frames asked for so far, `gap` ms after the last one.
  const draw = (gap: number) => {
    for (const frame of frames.splice(0)) frame((clock += gap))
  }
  return { task, events, documentEvents, frames, draw, document }
}

describe('whenIdle', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('waits for the page to load, a moment, and two frames on time; then runs the task once', () => {
    const { task, events, frames, draw } = setup()
    vi.advanceTimersByTime(IDLE_AFTER_MS * 5)
    expect(frames).toHaveLength(0)
    events.get('load')!()
    vi.advanceTimersByTime(IDLE_AFTER_MS - 1)
    expect(frames).toHaveLength(0)
    vi.advanceTimersByTime(1)
    draw(16)
    draw(16)
    expect(task).not.toHaveBeenCalled()
    vi.runAllTimers()
    expect(task).toHaveBeenCalledTimes(1)
    vi.advanceTimersByTime(IDLE_AFTER_MS * 5)
    expect(frames).toHaveLength(0)
    expect(task).toHaveBeenCalledTimes(1)
  })

  it('tries again later while the page is busy', () => {
    const { task, frames, draw } = setup({ loaded: true })
    vi.advanceTimersByTime(IDLE_AFTER_MS)
    draw(16)
    draw(180)
    vi.runOnlyPendingTimers()
    expect(task).not.toHaveBeenCalled()
    expect(frames).toHaveLength(1)
    draw(16)
    draw(16)
    vi.runOnlyPendingTimers()
    expect(task).toHaveBeenCalledTimes(1)
  })

  it('asks for no frame while the window is hidden, and goes on once it is shown', () => {
    const { task, documentEvents, frames, draw, document } = setup({ loaded: true, hidden: true })
    vi.advanceTimersByTime(IDLE_AFTER_MS * 5)
    expect(frames).toHaveLength(0)
    document.visibilityState = 'visible'
    documentEvents.get('visibilitychange')!()
    vi.advanceTimersByTime(IDLE_AFTER_MS)
    draw(16)
    draw(16)
    vi.runOnlyPendingTimers()
    expect(task).toHaveBeenCalledTimes(1)
  })
})
