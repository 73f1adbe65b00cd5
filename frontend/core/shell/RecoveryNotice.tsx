import { useEffect, useState } from 'react'
import { TriangleAlert, X } from 'lucide-react'
import { useTranslation } from 'react-i18next'

declare global {
  interface Window {
    // Set by the host, only in a page it reloaded because the web process died.
    __VANTOREL_RECOVERED__?: unknown
  }
}

export type RecoveryReason = 'crashed' | 'memory'

export function recoveryReason(mark: unknown): RecoveryReason | null {
  return mark === 'crashed' || mark === 'memory' ? mark : null
}

const TEXT_KEY: Record<RecoveryReason, string> = { crashed: 'fault.reloaded', memory: 'fault.reloadedMemory' }

// Tells the user the page was reloaded after its web process died; stays until closed.
export function RecoveryNotice() {
  const { t } = useTranslation()
  const [reason] = useState(() => recoveryReason(typeof window !== 'undefined' ? window.__VANTOREL_RECOVERED__ : undefined))
  const [open, setOpen] = useState(reason !== null)
  // Also in the app's log, beside the host's line about the web process.
  useEffect(() => {
    if (reason) console.warn(`Shown after the web process ended: ${t(TEXT_KEY[reason])}`)
    // Once, in the language the page started in.
  }, [reason])
  if (!reason || !open) return null
  return (
    <div
      role="alert"
      data-testid="recovery-notice"
      className="mx-4 mt-4 flex shrink-0 items-center gap-3 border-2 border-yellow-500/50 bg-foreground px-4 py-3 text-background"
    >
      <TriangleAlert size={18} className="shrink-0 text-yellow-400" />
      <span className="text-sm font-semibold">{t(TEXT_KEY[reason])}</span>
      <button type="button" aria-label={t('common.closeNotification')} onClick={() => setOpen(false)} className="opacity-70 hover:opacity-100">
        <X size={16} />
      </button>
    </div>
  )
}
