import { cn } from '../../lib/utils'

// Size follows the font size and colour the text colour set through className.
export function Spinner({ className = '' }: { className?: string }) {
  return (
    <span className={cn('spinner', className)} role="status" aria-busy="true">
      {Array.from({ length: 9 }, (_, i) => (
        <span key={i} className="spinner-cube" />
      ))}
    </span>
  )
}
