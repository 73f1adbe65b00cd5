// A scrolling list of fixed-height rows that draws only the rows in view (and a few around them),
// so a folder of a thousand skills scrolls as smoothly as one of ten.
import { useLayoutEffect, useRef, useState, type ReactNode } from 'react'
import { cn } from '@core/lib/utils'

export interface VirtualRowsProps<T> {
  items: readonly T[]
  rowHeight: number
  rowKey: (item: T) => string
  renderRow: (item: T, index: number) => ReactNode
  className?: string
  label?: string
  overscan?: number
}

// Before the first measurement (and where nothing is laid out) a window this tall is assumed.
const ASSUMED_HEIGHT = 800

export function VirtualRows<T>({ items, rowHeight, rowKey, renderRow, className, label, overscan = 10 }: VirtualRowsProps<T>) {
  const ref = useRef<HTMLDivElement>(null)
  const [scrollTop, setScrollTop] = useState(0)
  const [height, setHeight] = useState(0)

  useLayoutEffect(() => {
    const el = ref.current
    if (!el) return
    const measure = () => setHeight(el.clientHeight)
    measure()
    if (typeof ResizeObserver === 'undefined') return
    const observer = new ResizeObserver(measure)
    observer.observe(el)
    return () => observer.disconnect()
  }, [])

  const viewport = height || ASSUMED_HEIGHT
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - overscan)
  const last = Math.min(items.length, Math.ceil((scrollTop + viewport) / rowHeight) + overscan)

  return (
    <div
      ref={ref}
      className={cn('overflow-y-auto', className)}
      onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
      role={label ? 'group' : undefined}
      aria-label={label}
    >
      <div style={{ height: items.length * rowHeight, position: 'relative' }}>
        <div style={{ position: 'absolute', top: first * rowHeight, left: 0, right: 0 }}>
          {items.slice(first, last).map((item, i) => (
            <div key={rowKey(item)} style={{ height: rowHeight }}>
              {renderRow(item, first + i)}
            </div>
          ))}
        </div>
      </div>
    </div>
  )
}
