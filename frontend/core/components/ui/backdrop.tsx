import type { HTMLAttributes } from 'react'
import { createPortal } from 'react-dom'
import { cn } from '../../lib/utils'

/**
 * The dimmed full-window layer under a dialog a view draws itself. It is placed in the body, so
 * that no container of the view moves or clips it: a `space-y-*` parent's margin, a transform or
 * an overflow would otherwise leave a strip of the window undimmed and clickable.
 */
export function Backdrop({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return createPortal(<div className={cn('fixed inset-0 z-50', className)} {...props} />, document.body)
}
