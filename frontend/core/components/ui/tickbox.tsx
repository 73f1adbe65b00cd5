import { Check } from 'lucide-react'
import { cn } from '../../lib/utils'

export interface TickBoxProps {
  on: boolean
  small?: boolean
  className?: string
}

// The drawn box of a row that can be ticked; the row carries the role and the state.
// Unticked, the frame takes the row's text colour, so it stands out wherever the row's text does.
export function TickBox({ on, small = false, className }: TickBoxProps) {
  return (
    <span
      aria-hidden="true"
      data-tickbox={on ? 'on' : 'off'}
      className={cn(
        'flex shrink-0 items-center justify-center border-2',
        small ? 'h-4 w-4' : 'h-5 w-5',
        on ? 'border-foreground bg-foreground text-background' : 'border-current',
        className,
      )}
    >
      {on && <Check size={small ? 10 : 12} strokeWidth={3} />}
    </span>
  )
}
