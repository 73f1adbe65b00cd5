// A full-window dimmed backdrop with a centred bordered panel; a click inside the panel
// never reaches the backdrop.
import { useRef, type ReactNode } from 'react'
import { useDialogFocus } from '@core/components/ui/useDialogFocus'
import { cn } from '@core/lib/utils'
import { Backdrop } from '@core/components/ui/backdrop'

export interface ModalFrameProps {
  labelledBy: string
  onBackdropClick?: () => void
  /** Left out where Escape does nothing. */
  onEscape?: () => void
  className?: string
  children: ReactNode
}

export function ModalFrame({ labelledBy, onBackdropClick, onEscape, className, children }: ModalFrameProps) {
  const panel = useRef<HTMLDivElement>(null)
  useDialogFocus(panel, { onEscape })
  return (
    <Backdrop className="flex items-center justify-center bg-black/50 p-4" onClick={onBackdropClick} data-testid="modal-backdrop">
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        className={cn('w-full border-2 border-foreground bg-background', className)}
        onClick={(event) => event.stopPropagation()}
      >
        {children}
      </div>
    </Backdrop>
  )
}
