// Work that only readies later views waits for the first page to load and then for a quiet
// moment: it must not delay that page, take its frames, or run while the window is hidden.

// Two frames further apart than this mean the page is busy.
const QUIET_FRAME_MS = 50
export const IDLE_AFTER_MS = 1000

type IdleWindow = Pick<Window, 'addEventListener' | 'requestAnimationFrame' | 'setTimeout'> & {
  document: Pick<Document, 'readyState' | 'visibilityState' | 'addEventListener'>
}

/** Runs `task` once, a moment after the page has loaded, when it is shown and not busy. */
export function whenIdle(task: () => void, win: IdleWindow = window): void {
  const { document } = win
  const later = () => win.setTimeout(quiet, IDLE_AFTER_MS)
  function quiet() {
    if (document.visibilityState === 'hidden') {
      document.addEventListener('visibilitychange', later, { once: true })
      return
    }
    // The web view has no idle callback: two frames on time, then a task after the second.
    win.requestAnimationFrame((first) =>
      win.requestAnimationFrame((second) => (second - first > QUIET_FRAME_MS ? later() : win.setTimeout(task, 0))),
    )
  }
  if (document.readyState === 'complete') later()
  else win.addEventListener('load', later, { once: true })
}
