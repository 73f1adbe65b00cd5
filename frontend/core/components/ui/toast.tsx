import { useEffect } from 'react'
import { CircleAlert, CircleCheckBig, Info, TriangleAlert, X } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { cn } from '../../lib/utils'
import type { ToastType } from '../../store'

const LOOK = {
  success: { Icon: CircleCheckBig, icon: 'text-green-400', border: 'border-green-500/50' },
  error: { Icon: CircleAlert, icon: 'text-red-400', border: 'border-red-500/50' },
  warning: { Icon: TriangleAlert, icon: 'text-yellow-400', border: 'border-yellow-500/50' },
  info: { Icon: Info, icon: 'text-blue-400', border: 'border-blue-500/50' },
} as const

export interface ToastProps {
  message: string
  type?: ToastType
  onClose: () => void
  duration?: number
  actionLabel?: string
  onAction?: () => void
}

export function Toast({ message, type = 'success', onClose, duration = 3000, actionLabel, onAction }: ToastProps) {
  const { t } = useTranslation()
  // Only a new onClose or duration restarts the timer; a new message keeps the time left.
  useEffect(() => {
    const timer = setTimeout(onClose, duration)
    return () => clearTimeout(timer)
  }, [onClose, duration])

  const look = LOOK[type] ?? LOOK.success
  const { Icon } = look
  return (
    <div
      role="alert"
      aria-live="polite"
      className={cn(
        'fixed bottom-4 right-4 z-[60] flex items-center gap-3 border-2 bg-foreground px-4 py-3 text-background animate-slide-up',
        look.border,
      )}
    >
      <Icon size={18} className={look.icon} />
      <span className="text-sm font-semibold">{message}</span>
      {actionLabel && onAction && (
        <button
          type="button"
          className="border border-background px-2 py-1 text-xs font-semibold transition-colors hover:bg-background hover:text-foreground"
          onClick={() => {
            onAction()
            onClose()
          }}
        >
          {actionLabel}
        </button>
      )}
      <button type="button" aria-label={t('common.closeNotification')} onClick={onClose} className="opacity-70 hover:opacity-100">
        <X size={16} />
      </button>
    </div>
  )
}
