import { act, fireEvent, render, screen } from '@testing-library/react'
import { useEffect } from 'react'
import { useVirtualWindow, VirtualGrid, windowRange, type RangeInput, type WindowRange } from './virtualWindow'

// jsdom has no ResizeObserver: this one reports a change of size when a test lays things out.
const observers = new Set<() => void>()
class FakeResizeObserver {
  constructor(private readonly report: () => void) {}
  observe() {
    observers.add(this.report)
  }
  disconnect() {
    observers.delete(this.report)
  }
}
beforeEach(() => vi.stubGlobal('ResizeObserver', FakeResizeObserver))
afterEach(() => {
  observers.clear()
  vi.unstubAllGlobals()
})
const resized = () => act(() => observers.forEach((report) => report()))

test.each<[string, Omit<RangeInput, 'overscan'> & { overscan?: number }, WindowRange]>([
  ['the top of a list', { count: 2000, columns: 1, pitch: 40, viewTop: 0, viewHeight: 400 }, { start: 0, end: 13, padTop: 0, padBottom: 1987 * 40 }],
  ['the middle', { count: 2000, columns: 1, pitch: 40, viewTop: 40_000, viewHeight: 400 }, { start: 997, end: 1013, padTop: 997 * 40, padBottom: 987 * 40 }],
  ['the end', { count: 2000, columns: 1, pitch: 40, viewTop: 79_600, viewHeight: 400 }, { start: 1987, end: 2000, padTop: 1987 * 40, padBottom: 0 }],
  ['a grid of three, whole rows', { count: 100, columns: 3, pitch: 200, viewTop: 2000, viewHeight: 600 }, { start: 21, end: 48, padTop: 1400, padBottom: 18 * 200 }],
  ['a last row not full', { count: 100, columns: 3, pitch: 200, viewTop: 6400, viewHeight: 600 }, { start: 87, end: 100, padTop: 29 * 200, padBottom: 0 }],
  ['a list starting below the view', { count: 2000, columns: 1, pitch: 40, viewTop: -1000, viewHeight: 400 }, { start: 0, end: 0, padTop: 0, padBottom: 80_000 }],
  ['a list partly below the view top', { count: 2000, columns: 1, pitch: 40, viewTop: -200, viewHeight: 400 }, { start: 0, end: 8, padTop: 0, padBottom: 1992 * 40 }],
  ['an empty list', { count: 0, columns: 4, pitch: 40, viewTop: 0, viewHeight: 400 }, { start: 0, end: 0, padTop: 0, padBottom: 0 }],
])('%s', (_, input, expected) => {
  expect(windowRange({ overscan: 3, ...input })).toEqual(expected)
})

// A scrolling box 400 px tall over a list of 40 px rows; jsdom lays nothing out, so the box's
// height and the list's place on screen (moving up as the box scrolls) are given here.
function List({ count, show, note }: { count: number; show?: number; note?: string }) {
  const view = useVirtualWindow<HTMLUListElement>({ count, pitch: 40, measure: false })
  const { scrollToIndex } = view
  useEffect(() => {
    if (show !== undefined) scrollToIndex(show)
  }, [show, scrollToIndex])
  return (
    <div data-testid="box" style={{ overflowY: 'auto' }}>
      {note && <p>{note}</p>}
      <ul ref={view.ref} data-testid="list" style={{ paddingTop: view.padTop, paddingBottom: view.padBottom }}>
        {Array.from({ length: view.end - view.start }, (_, i) => (
          <li key={view.start + i}>
            <button type="button">row {view.start + i}</button>
          </li>
        ))}
      </ul>
    </div>
  )
}

function laidOut() {
  const box = screen.getByTestId('box')
  Object.defineProperty(box, 'clientHeight', { configurable: true, value: 400 })
  screen.getByTestId('list').getBoundingClientRect = () => ({ top: -box.scrollTop }) as DOMRect
  resized()
  return box
}
const drawn = () => screen.getAllByRole('button').map((b) => b.textContent)

test('draws the rows in view and a few more, and follows the scrolling', () => {
  const { rerender } = render(<List count={2000} />)
  // Before anything is measured, a first screenful.
  expect(drawn()).toHaveLength(48)
  const box = laidOut()
  rerender(<List count={2000} />)
  expect(drawn()).toEqual(Array.from({ length: 13 }, (_, i) => `row ${i}`))
  expect(screen.getByTestId('list').style.paddingBottom).toBe(`${1987 * 40}px`)

  box.scrollTop = 40_000
  act(() => void fireEvent.scroll(box))
  expect(drawn()[0]).toBe('row 997')
  expect(drawn().at(-1)).toBe('row 1012')
  expect(screen.getByTestId('list').style.paddingTop).toBe(`${997 * 40}px`)

  // A list of a page or a few is drawn whole.
  box.scrollTop = 0
  rerender(<List count={100} />)
  expect(drawn()).toHaveLength(100)
  expect(screen.getByTestId('list').style.paddingBottom).toBe('0px')
})

test('brings a row into view with the least scrolling, and leaves one in view alone', () => {
  const { rerender } = render(<List count={2000} />)
  const box = laidOut()
  rerender(<List count={2000} show={5} />)
  expect(box.scrollTop).toBe(0)
  rerender(<List count={2000} show={1500} />)
  expect(box.scrollTop).toBe(1501 * 40 - 400)
  act(() => void fireEvent.scroll(box))
  expect(drawn()).toContain('row 1500')
  rerender(<List count={2000} show={20} />)
  expect(box.scrollTop).toBe(20 * 40)
})

test('a long list already laid out draws at most a window of rows at first, and its view once placed', () => {
  // Every box is 400 px tall and every list starts at the view's top, before the list is drawn.
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(400)
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ top: 0 } as DOMRect)
  vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(600)
  const drawings: number[] = []
  function Counted() {
    const view = useVirtualWindow<HTMLUListElement>({ count: 20_000, pitch: 40, measure: false })
    drawings.push(view.end - view.start)
    return (
      <div style={{ overflowY: 'auto' }}>
        <ul ref={view.ref}>
          {Array.from({ length: view.end - view.start }, (_, i) => (
            <li key={view.start + i}>row {view.start + i}</li>
          ))}
        </ul>
      </div>
    )
  }
  render(<Counted />)
  expect(drawings[0]).toBe(600 / 40)
  expect(drawings.slice(1)).toEqual(drawings.slice(1).map(() => 13))
  vi.restoreAllMocks()
})

test('a drawing that changes nothing of the list reads none of the layout; a new count is placed at once', () => {
  const { rerender } = render(<List count={2000} />)
  laidOut()
  const styles = vi.spyOn(window, 'getComputedStyle')
  const boxes = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect')
  rerender(<List count={2000} note="saved" />)
  expect(styles).not.toHaveBeenCalled()
  expect(boxes).not.toHaveBeenCalled()
  expect(drawn()).toHaveLength(13)

  rerender(<List count={3000} note="saved" />)
  expect(drawn()).toHaveLength(13)
  expect(screen.getByTestId('list').style.paddingBottom).toBe(`${2987 * 40}px`)
  vi.restoreAllMocks()
})

test('the windowed grid draws the items in view in the element asked for, with their indexes', () => {
  const items = Array.from({ length: 2000 }, (_, i) => `skill-${i}`)
  render(
    <div data-testid="box" style={{ overflowY: 'auto' }}>
      <VirtualGrid as="ul" items={items} pitch={40} className="flex" role="group" data-testid="list">
        {(item, index) => (
          <li key={item}>
            <button type="button">
              {item} at {index}
            </button>
          </li>
        )}
      </VirtualGrid>
    </div>,
  )
  const list = screen.getByTestId('list')
  expect(list.tagName).toBe('UL')
  expect(list.className).toBe('flex')
  expect(list.getAttribute('role')).toBe('group')
  const box = laidOut()
  box.scrollTop = 40_000
  act(() => void fireEvent.scroll(box))
  expect(drawn()[0]).toBe('skill-997 at 997')
  expect(drawn().at(-1)).toBe('skill-1012 at 1012')
  expect(list.style.paddingTop).toBe(`${997 * 40}px`)
  expect(list.style.paddingBottom).toBe(`${987 * 40}px`)
})

