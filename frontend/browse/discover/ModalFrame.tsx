// A full-window dimmed backdrop with a centred bordered panel; a click inside the panel
// never reaches the backdrop.
import type { ReactNode } from 'react'
import { cn } from '@core/lib/utils'

export interface ModalFrameProps {
  labelledBy: string
  onBackdropClick?: () => void
  className?: string
  children: ReactNode
}

export function ModalFrame({ labelledBy, onBackdropClick, className, children }: ModalFrameProps) {
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4" onClick={onBackdropClick} data-testid="modal-backdrop">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        className={cn('w-full border-2 border-foreground bg-background', className)}
        onClick={(event) => event.stopPropagation()}
      >
        {children}
      </div>
    </div>
  )
}
