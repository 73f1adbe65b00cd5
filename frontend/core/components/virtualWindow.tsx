// Long lists draw only the rows in view and a few around them, so a list of twenty thousand
// entries costs the page what one of fifty does. One helper serves plain lists, card grids
// (whose column count the grid's own CSS decides) and tables, scrolled by themselves or by the
// page around them.
import { useCallback, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react'
import { cn } from '@core/lib/utils'

export interface WindowRange {
  /** The first drawn item. */
  start: number
  /** One past the last drawn item. */
  end: number
  /** The space that stands in for the rows above and below the drawn ones. */
  padTop: number
  padBottom: number
}

export interface RangeInput {
  count: number
  columns: number
  /** From one row's top to the next one's. */
  pitch: number
  /** The view's top, measured from the list's top (negative while the list starts below it). */
  viewTop: number
  viewHeight: number
  /** Rows drawn beyond each edge of the view: the next card Tab reaches is there. */
  overscan: number
}

export function windowRange({ count, columns, pitch, viewTop, viewHeight, overscan }: RangeInput): WindowRange {
  const rows = Math.ceil(count / Math.max(1, columns))
  const step = Math.max(1, pitch)
  const firstRow = Math.min(rows, Math.max(0, Math.floor(viewTop / step) - overscan))
  const lastRow = Math.min(rows, Math.max(firstRow, Math.ceil((viewTop + viewHeight) / step) + overscan))
  return {
    start: firstRow * columns,
    end: Math.min(count, lastRow * columns),
    padTop: firstRow * step,
    padBottom: (rows - lastRow) * step,
  }
}

// Where nothing is laid out this many rows are drawn.
const UNMEASURED_ROWS = 48

const unmeasured = (count: number, pitch: number) =>
  windowRange({ count, columns: 1, pitch, viewTop: 0, viewHeight: UNMEASURED_ROWS * pitch, overscan: 0 })

// The first drawing, before the list is laid out: no more rows than the window can show, so a
// long list's first frame does not draw (and then drop) rows nobody sees.
const firstDrawing = (count: number, pitch: number) =>
  typeof window !== 'undefined' && window.innerHeight > 0
    ? windowRange({ count, columns: 1, pitch, viewTop: 0, viewHeight: window.innerHeight, overscan: 0 })
    : unmeasured(count, pitch)

function scrollParent(el: HTMLElement): HTMLElement {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const { overflowY } = getComputedStyle(p)
    if (overflowY === 'auto' || overflowY === 'scroll') return p
  }
  return (document.scrollingElement as HTMLElement | null) ?? document.documentElement
}

function gridColumns(el: HTMLElement): number {
  const style = getComputedStyle(el)
  if (style.display !== 'grid') return 1
  return Math.max(1, style.gridTemplateColumns.split(' ').filter(Boolean).length)
}

// Rows are the element's children, but for stand-ins (table rows that hold the spaces).
const drawnRows = (el: HTMLElement) => Array.from(el.children).filter((c) => !c.hasAttribute('data-virtual-spacer'))

export interface VirtualWindowOptions {
  count: number
  /** The row pitch assumed until two drawn rows show the real one; with `measure: false`, the pitch. */
  pitch: number
  measure?: boolean
  overscan?: number
  /** The box that scrolls the list, where an element between them scrolls sideways only. */
  scroller?: RefObject<HTMLElement | null>
  /** Lists of up to this many items are drawn whole: a page of results reads as it always did. */
  whole?: number
}

// A page of results, a few pages loaded one after another: short enough to draw whole.
export const WHOLE_LIST = 100

interface Layout {
  viewTop: number
  viewHeight: number
  columns: number
  pitch: number
}

export interface VirtualWindow<E extends HTMLElement> extends WindowRange {
  /** Goes on the element whose children are the rows; its nearest scrolling ancestor scrolls it. */
  ref: (el: E | null) => void
  /** Scrolls the least that brings item `index` fully into view. */
  scrollToIndex: (index: number) => void
}

const sameRange = (a: WindowRange, b: WindowRange) => a.start === b.start && a.end === b.end && a.padTop === b.padTop && a.padBottom === b.padBottom

export function useVirtualWindow<E extends HTMLElement = HTMLElement>({
  count,
  pitch,
  measure = true,
  overscan = 3,
  scroller,
  whole = WHOLE_LIST,
}: VirtualWindowOptions): VirtualWindow<E> {
  const [element, setElement] = useState<E | null>(null)
  const pitchRef = useRef(pitch)
  const measuredOnce = useRef(false)
  const [range, setRange] = useState<WindowRange>(() => firstDrawing(count, pitch))
  const parent = useRef<{ of: E; box: HTMLElement } | null>(null)

  // The view over the list: where it stands from the list's top, the column count and the pitch.
  const read = useCallback(
    (el: E): { box: HTMLElement; layout: Layout } | null => {
      if (parent.current?.of !== el) parent.current = { of: el, box: scroller?.current ?? scrollParent(el) }
      const { box } = parent.current
      const viewHeight = box.clientHeight
      if (viewHeight === 0) return null
      const columns = gridColumns(el)
      if (measure) {
        const rows = drawnRows(el)
        const drawn = Math.ceil(rows.length / columns)
        if (drawn >= 2) {
          const measured = (rows[(drawn - 1) * columns].getBoundingClientRect().top - rows[0].getBoundingClientRect().top) / (drawn - 1)
          // The first measurement replaces the guess; later ones only raise it, so rows of other
          // heights coming into view cannot make the drawing swing back and forth.
          if (measured > 0 && (!measuredOnce.current || measured > pitchRef.current + 0.5)) pitchRef.current = measured
          measuredOnce.current = true
        }
      }
      const listTop = el.getBoundingClientRect().top - box.getBoundingClientRect().top
      return { box, layout: { viewTop: -listTop, viewHeight, columns, pitch: pitchRef.current } }
    },
    [measure, scroller],
  )

  const countRef = useRef(count)
  countRef.current = count
  // Drawing again only when the drawn rows change, not at every scrolled pixel.
  const place = useCallback(
    (el: E) => {
      const now = read(el)
      const next = now ? windowRange({ count: countRef.current, overscan, ...now.layout }) : unmeasured(countRef.current, pitch)
      setRange((prev) => (sameRange(prev, next) ? prev : next))
    },
    [read, overscan, pitch],
  )
  const update = useCallback(() => {
    if (element) place(element)
  }, [element, place])
  // The list is placed as soon as it is attached, in the same drawing that learns of it.
  const attach = useCallback(
    (el: E | null) => {
      setElement(el)
      if (el) place(el)
    },
    [place],
  )

  // Scrolling and resizing move the view; every drawing may show the real pitch or column count.
  useLayoutEffect(() => {
    if (!element) return
    const box = scroller?.current ?? scrollParent(element)
    const target: HTMLElement | Window = box === document.scrollingElement ? window : box
    target.addEventListener('scroll', update, { passive: true })
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update)
    observer?.observe(box)
    observer?.observe(element)
    return () => {
      target.removeEventListener('scroll', update)
      observer?.disconnect()
    }
  }, [element, update, scroller])
  // Other rows drawn (a new reply, or scrolled to) may show the real pitch; the observers above
  // see every other change of the layout, so a drawing that changes neither reads none of it.
  useLayoutEffect(update, [update, count, range.start, range.end])

  const scrollToIndex = useCallback(
    (index: number) => {
      const now = element && read(element)
      if (!now) return
      const { box, layout } = now
      const top = Math.floor(index / layout.columns) * layout.pitch
      if (top < layout.viewTop) box.scrollTop -= layout.viewTop - top
      else if (top + layout.pitch > layout.viewTop + layout.viewHeight) box.scrollTop += top + layout.pitch - (layout.viewTop + layout.viewHeight)
    },
    [element, read],
  )

  // A shorter list (a new reply) is drawn within its own bounds before the next measurement.
  const shown = count <= whole ? { start: 0, end: count, padTop: 0, padBottom: 0 } : range.end > count ? unmeasured(count, pitch) : range
  return { ...shown, ref: attach, scrollToIndex }
}

export interface VirtualGridProps<T> {
  /** The list's element: a list of cards or rows (`ul`, its items `li`), or a grid of them. */
  as?: 'div' | 'ul'
  items: readonly T[]
  /** The row pitch assumed until the first rows are drawn and measured. */
  pitch: number
  /** One item's element, with its key. */
  children: (item: T, index: number) => ReactNode
  className?: string
  role?: string
  'data-testid'?: string
}

/**
 * A list or card grid (whose column count its CSS decides) scrolled by the box around it, its
 * rows drawn as they come into view.
 */
export function VirtualGrid<T>({ as: Tag = 'div', items, pitch, children, ...attributes }: VirtualGridProps<T>) {
  const view = useVirtualWindow<HTMLElement>({ count: items.length, pitch })
  return (
    <Tag ref={view.ref} {...attributes} style={{ paddingTop: view.padTop, paddingBottom: view.padBottom }}>
      {items.slice(view.start, view.end).map((item, i) => children(item, view.start + i))}
    </Tag>
  )
}

export interface VirtualRowsProps<T> {
  items: readonly T[]
  rowHeight: number
  rowKey: (item: T) => string
  renderRow: (item: T, index: number) => ReactNode
  className?: string
  label?: string
  overscan?: number
  /** An item scrolled into view, so that it is drawn (one that is to take the focus). */
  reveal?: number
}

/** A scrolling box of fixed-height rows. */
export function VirtualRows<T>({ items, rowHeight, rowKey, renderRow, className, label, overscan = 10, reveal }: VirtualRowsProps<T>) {
  const view = useVirtualWindow<HTMLDivElement>({ count: items.length, pitch: rowHeight, measure: false, overscan, whole: 0 })
  const { scrollToIndex } = view
  useLayoutEffect(() => {
    if (reveal !== undefined && reveal >= 0) scrollToIndex(reveal)
  }, [reveal, scrollToIndex])
  return (
    <div className={cn('overflow-y-auto', className)} role={label ? 'group' : undefined} aria-label={label}>
      <div ref={view.ref} style={{ paddingTop: view.padTop, paddingBottom: view.padBottom }}>
        {items.slice(view.start, view.end).map((item, i) => (
          <div key={rowKey(item)} style={{ height: rowHeight }}>
            {renderRow(item, view.start + i)}
          </div>
        ))}
      </div>
    </div>
  )
}
