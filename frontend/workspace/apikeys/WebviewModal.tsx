// A page of the maker's site in a sandboxed frame, with reload and open-in-browser.
import { useEffect, useRef, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { ExternalLink, LoaderCircle, RefreshCw, X } from 'lucide-react'
import { Button, useDialogFocus } from '@core/components/ui'
import { Backdrop } from '@core/components/ui/backdrop'

export interface WebviewModalProps {
  isOpen: boolean
  onClose: () => void
  url: string
  title?: string
  onUrlChange?: (url: string) => void
  successUrlPattern?: RegExp
  onSuccess?: () => void
}

export const FRAME_SANDBOX = 'allow-scripts allow-same-origin allow-forms allow-popups allow-popups-to-escape-sandbox'

export function WebviewModal({ isOpen, onClose, url, title, onUrlChange, successUrlPattern, onSuccess }: WebviewModalProps) {
  const { t } = useTranslation()
  const [loading, setLoading] = useState(true)
  const [error, setError] = useState<string | null>(null)
  const [generation, setGeneration] = useState(0)
  const frameRef = useRef<HTMLIFrameElement>(null)
  const panel = useRef<HTMLDivElement>(null)
  useDialogFocus(panel, { open: isOpen, onEscape: onClose })

  useEffect(() => {
    if (!isOpen) return
    setLoading(true)
    setError(null)
  }, [isOpen, url])

  if (!isOpen) return null

  const onLoad = () => {
    setLoading(false)
    let address: string | null = null
    try {
      address = frameRef.current?.contentWindow?.location.href ?? null
    } catch {
      return // another origin: its address stays private
    }
    if (!address || address === 'about:blank') return
    onUrlChange?.(address)
    if (successUrlPattern?.test(address)) onSuccess?.()
  }

  const reloadFrame = () => {
    setLoading(true)
    setError(null)
    setGeneration((g) => g + 1) // a new frame element starts again at `url`
  }

  const openInBrowser = async () => {
    try {
      const { hostBridge } = await import('@core/bridge')
      await hostBridge.open(url)
    } catch {
      // nothing to report
    }
  }

  const heading = title ?? t('webview.title')
  return (
    <Backdrop className="flex items-center justify-center bg-black/60 backdrop-blur-sm" data-testid="webview-modal">
      <div ref={panel} role="dialog" aria-modal="true" aria-label={heading} className="flex h-[85vh] w-full max-w-4xl flex-col border-2 border-foreground bg-background">
        <div className="flex items-center gap-2 border-b-2 border-foreground px-4 py-2">
          <h2 className="flex flex-1 items-center gap-2 font-bold uppercase">
            {heading}
            {loading && <LoaderCircle size={14} className="animate-spin" />}
          </h2>
          <Button variant="ghost" size="icon" title={t('common.refresh')} aria-label={t('common.refresh')} onClick={reloadFrame}>
            <RefreshCw size={16} />
          </Button>
          <Button variant="ghost" size="icon" title={t('webview.openExternal')} aria-label={t('webview.openExternal')} onClick={() => void openInBrowser()}>
            <ExternalLink size={16} />
          </Button>
          <Button variant="ghost" size="icon" aria-label={t('common.close')} onClick={onClose}>
            <X size={16} />
          </Button>
        </div>
        <div className="relative min-h-0 flex-1 bg-white">
          <iframe
            key={generation}
            ref={frameRef}
            src={url}
            title={heading}
            sandbox={FRAME_SANDBOX}
            allow="payment"
            onLoad={onLoad}
            onError={() => {
              setLoading(false)
              setError(t('webview.loadFailed'))
            }}
            className="h-full w-full border-0"
          />
          {loading && (
            <div className="absolute inset-0 flex flex-col items-center justify-center gap-2 bg-white text-gray-600">
              <LoaderCircle size={32} className="animate-spin" />
              {t('webview.loading')}
            </div>
          )}
          {error && (
            <div className="absolute inset-0 flex flex-col items-center justify-center gap-3 bg-white">
              <p className="text-red-600">{error}</p>
              <div className="flex gap-2">
                <Button variant="outline" onClick={reloadFrame}>
                  {t('common.refresh')}
                </Button>
                <Button variant="outline" onClick={() => void openInBrowser()}>
                  {t('webview.openExternal')}
                </Button>
              </div>
            </div>
          )}
        </div>
      </div>
    </Backdrop>
  )
}

export default WebviewModal
