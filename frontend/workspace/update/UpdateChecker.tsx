import { useCallback, useEffect, useState } from 'react'
import { AlertCircle, CheckCircle, Download, RefreshCw, X } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { hostBridge, type DownloadEvent } from '@core/bridge'

export type UpdateState = 'idle' | 'checking' | 'available' | 'downloading' | 'ready' | 'up-to-date' | 'error'

interface Offer {
  version: string
  currentVersion: string
  body?: string | null
}

export const FIRST_CHECK_DELAY_MS = 5000
export const UP_TO_DATE_MS = 3000

// The message of a failure raised in the page; host failures arrive as bare text.
function messageOf(e: unknown): string | null {
  return e instanceof Error && e.message ? e.message : null
}

export function UpdateChecker() {
  const { t } = useTranslation()
  const [state, setState] = useState<UpdateState>('idle')
  const [offer, setOffer] = useState<Offer | null>(null)
  const [progress, setProgress] = useState(0)
  const [errorText, setErrorText] = useState<string | null>(null)
  const [dismissed, setDismissed] = useState(false)

  const check = useCallback(
    async (silent: boolean) => {
      setState('checking')
      setErrorText(null)
      try {
        const update = await hostBridge.checkForUpdate()
        if (update) {
          setOffer({ version: update.version, currentVersion: update.currentVersion, body: update.body })
          setState('available')
          setDismissed(false)
          return
        }
        if (silent) {
          setState('idle')
        } else {
          setState('up-to-date')
          setTimeout(() => setState('idle'), UP_TO_DATE_MS)
        }
      } catch (e) {
        console.error('Update check failed:', e)
        setErrorText(messageOf(e) ?? t('update.checkFailed'))
        setState(silent ? 'idle' : 'error')
      }
    },
    [t],
  )

  // One silent check a while after start; none at intervals.
  useEffect(() => {
    const timer = setTimeout(() => void check(true), FIRST_CHECK_DELAY_MS)
    return () => clearTimeout(timer)
  }, [])

  const download = async () => {
    setState('downloading')
    setProgress(0)
    try {
      // The offer may have changed since the first check: ask again.
      const update = await hostBridge.checkForUpdate()
      if (!update) {
        setState('idle')
        return
      }
      let downloaded = 0
      let total = 0
      await update.downloadAndInstall((event: DownloadEvent) => {
        switch (event.event) {
          case 'Started':
            total = event.data?.contentLength || 0
            break
          case 'Progress':
            downloaded += event.data.chunkLength
            if (total > 0) setProgress(Math.round((downloaded * 100) / total))
            break
          case 'Finished':
            setProgress(100)
            break
        }
      })
      setState('ready')
    } catch (e) {
      console.error('Download failed:', e)
      setErrorText(messageOf(e) ?? t('update.downloadFailed'))
      setState('error')
    }
  }

  const restart = () => {
    hostBridge.relaunchApp().catch(() => {})
  }

  if (state === 'idle' || dismissed) return null

  const header = {
    checking: { Icon: RefreshCw, color: 'text-blue-500 animate-spin', title: t('update.checking', 'Checking for updates...') },
    available: { Icon: Download, color: 'text-blue-500', title: t('update.available', 'Update Available') },
    downloading: { Icon: RefreshCw, color: 'text-blue-500 animate-spin', title: t('update.downloading', 'Downloading...') },
    ready: { Icon: CheckCircle, color: 'text-green-500', title: t('update.ready', 'Ready to Install') },
    'up-to-date': { Icon: CheckCircle, color: 'text-green-500', title: t('update.upToDate', 'Up to date!') },
    error: { Icon: AlertCircle, color: 'text-red-500', title: t('update.error', 'Update Error') },
  }[state]
  const { Icon } = header
  const closable = state === 'available' || state === 'error'

  return (
    <div
      role="status"
      data-testid="update-checker"
      className="fixed bottom-4 right-4 z-50 w-full max-w-sm rounded-lg border border-gray-200 bg-white p-4 text-gray-900 shadow-lg dark:border-gray-700 dark:bg-gray-800 dark:text-gray-100"
    >
      <div className="flex items-center justify-between gap-2">
        <div className="flex items-center gap-2">
          <Icon size={18} className={header.color} aria-hidden="true" />
          <span className="text-sm font-semibold">{header.title}</span>
        </div>
        {closable && (
          <button
            type="button"
            aria-label={t('common.close')}
            onClick={() => setDismissed(true)}
            className="text-gray-400 hover:text-gray-600 dark:hover:text-gray-200"
          >
            <X size={16} />
          </button>
        )}
      </div>

      {state === 'available' && offer && (
        <div className="mt-3 space-y-3">
          <p className="text-sm">
            {t('update.newVersion', 'Version {{version}} is available', { version: offer.version })}{' '}
            <span className="text-xs text-gray-500 dark:text-gray-400">
              ({t('update.current', 'current')}: {offer.currentVersion})
            </span>
          </p>
          {offer.body && (
            <div data-testid="update-notes" className="max-h-20 overflow-y-auto text-xs text-gray-500 dark:text-gray-400">
              {offer.body}
            </div>
          )}
          <div className="flex gap-2">
            <button
              type="button"
              onClick={() => void download()}
              className="flex-1 rounded-md bg-blue-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-blue-700"
            >
              {t('update.downloadInstall', 'Download & Install')}
            </button>
            <button
              type="button"
              onClick={() => setDismissed(true)}
              className="rounded-md border border-gray-300 px-3 py-1.5 text-sm hover:bg-gray-100 dark:border-gray-600 dark:hover:bg-gray-700"
            >
              {t('update.later', 'Later')}
            </button>
          </div>
        </div>
      )}

      {state === 'downloading' && (
        <div className="mt-3">
          <div className="h-2 w-full overflow-hidden rounded-full bg-gray-200 dark:bg-gray-700">
            <div
              role="progressbar"
              aria-valuenow={progress}
              aria-valuemin={0}
              aria-valuemax={100}
              className="h-full bg-blue-600 transition-all duration-300"
              style={{ width: `${progress}%` }}
            />
          </div>
          <p className="mt-1 text-center text-xs">{progress}%</p>
        </div>
      )}

      {state === 'ready' && (
        <div className="mt-3 space-y-3">
          <p className="text-sm">{t('update.restartPrompt', 'Update downloaded. Restart to apply changes.')}</p>
          <button
            type="button"
            onClick={restart}
            className="w-full rounded-md bg-green-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-green-700"
          >
            {t('update.restartNow', 'Restart Now')}
          </button>
        </div>
      )}

      {state === 'error' && (
        <div className="mt-3 space-y-2">
          <p className="text-sm text-red-500">{errorText}</p>
          <button type="button" onClick={() => void check(false)} className="text-sm text-blue-600 hover:underline">
            {t('update.tryAgain', 'Try again')}
          </button>
        </div>
      )}
    </div>
  )
}

export default UpdateChecker
