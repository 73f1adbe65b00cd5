import type { SelectHTMLAttributes } from 'react'
import { ChevronDown } from 'lucide-react'
import { cn } from '../../lib/utils'

// The web view draws its own select, which ignores the theme, shows no focus ring and takes its
// height from the chosen option's font; this one is drawn by the page like the other fields.
export function Select({ className, ...props }: SelectHTMLAttributes<HTMLSelectElement>) {
  return (
    <span className="relative block">
      <select {...props} className={cn(className, 'appearance-none pr-9')} />
      <ChevronDown size={16} className="pointer-events-none absolute right-3 top-1/2 -translate-y-1/2" aria-hidden="true" />
    </span>
  )
}
