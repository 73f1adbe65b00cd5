import { Suspense, useCallback, useEffect, useState } from 'react'
import { Route, Routes, useNavigate } from 'react-router-dom'
import { useTranslation } from 'react-i18next'
import { detectTools } from '../commands'
import { PageBoundary } from '../components/ErrorBoundary'
import { Spinner } from '../components/ui/spinner'
import { Toast } from '../components/ui/toast'
import { useAppStore, type ToastState } from '../store'
import { ComingLater } from './ComingLater'
import { ROUTE_LABEL_KEY } from './navItems'
import { ROUTE_PATHS, shellParts } from './parts'
import { RecoveryNotice } from './RecoveryNotice'
import { Sidebar } from './Sidebar'

export const SIDEBAR_KEY = 'vantorel_sidebar_collapsed'

// A toast's identity is its record (showToast makes a new one every time), not its text or callbacks:
// keyed on it, a toast that replaces another mounts afresh and runs its own timer, even when the
// replacement happens inside the update that closed the one before.
const toastKeys = new WeakMap<ToastState, number>()
let lastToastKey = 0
function toastKey(toast: ToastState): number {
  let key = toastKeys.get(toast)
  if (key === undefined) {
    key = ++lastToastKey
    toastKeys.set(toast, key)
  }
  return key
}

function readCollapsed(): boolean {
  try {
    return window.localStorage.getItem(SIDEBAR_KEY) === 'true'
  } catch {
    return false
  }
}

function PageFallback() {
  return (
    <div className="flex h-full items-center justify-center text-2xl text-muted-foreground">
      <Spinner />
    </div>
  )
}

export function App() {
  const { t } = useTranslation()
  const navigate = useNavigate()
  const [searchOpen, setSearchOpen] = useState(false)
  const [collapsed, setCollapsed] = useState(readCollapsed)
  const setTools = useAppStore((s) => s.setTools)
  const toast = useAppStore((s) => s.toast)
  const hideToast = useAppStore((s) => s.hideToast)
  const toastMessage = useAppStore((s) => s.toastMessage)
  const setToastMessage = useAppStore((s) => s.setToastMessage)
  const clearToastMessage = useCallback(() => setToastMessage(null), [setToastMessage])
  // Closes this toast only: one shown meanwhile (by the action button, say) stays.
  const closeToast = useCallback(() => {
    if (useAppStore.getState().toast === toast) hideToast()
  }, [toast, hideToast])
  // Each refresh shortcut shows its own toast, with its own time, even with the same text.
  const [refreshCount, setRefreshCount] = useState(0)
  const closeSearch = useCallback(() => setSearchOpen(false), [])
  const { pages, SearchDialog, UpdateChecker } = shellParts()

  useEffect(() => {
    try {
      window.localStorage.setItem(SIDEBAR_KEY, collapsed ? 'true' : 'false')
    } catch {
      // storage unavailable: the flag lasts for this session
    }
  }, [collapsed])

  useEffect(() => {
    detectTools().then(setTools, (e) => console.error('Failed to detect tools:', e))
  }, [setTools])

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey)) return
      if (event.key === 'k') {
        event.preventDefault()
        setSearchOpen(true)
      } else if (event.key === 'r') {
        event.preventDefault()
        detectTools().then(
          (tools) => {
            setTools(tools)
            setRefreshCount((n) => n + 1)
            setToastMessage(`${t('settings.refreshTools')} ✓`)
          },
          (e) => console.error('Failed to refresh tools:', e),
        )
      } else if (event.key === ',') {
        event.preventDefault()
        navigate('/settings')
      }
    }
    window.addEventListener('keydown', onKeyDown)
    return () => window.removeEventListener('keydown', onKeyDown)
  }, [navigate, setTools, setToastMessage, t])

  return (
    <div className="flex h-screen overflow-hidden bg-background text-foreground">
      <Sidebar collapsed={collapsed} onCollapsedChange={setCollapsed} />
      <div className="flex min-w-0 flex-1 flex-col">
        {/* Above the main area, which shrinks by its height: it covers none of the page's controls,
            and a page that fills the main area still ends at the window's bottom. */}
        <RecoveryNotice />
        <main className="min-h-0 flex-1 overflow-auto" data-testid="main-area">
          <Suspense fallback={<PageFallback />}>
            <Routes>
              {ROUTE_PATHS.map((path) => {
                const Page = pages[path]
                return (
                  <Route
                    key={path}
                    path={path}
                    element={<PageBoundary name={path}>{Page ? <Page /> : <ComingLater title={t(ROUTE_LABEL_KEY[path])} />}</PageBoundary>}
                  />
                )
              })}
            </Routes>
          </Suspense>
        </main>
      </div>
      {toast && (
        <Toast
          key={toastKey(toast)}
          message={toast.message}
          type={toast.type}
          actionLabel={toast.actionLabel}
          onAction={toast.onAction}
          duration={toast.duration}
          onClose={closeToast}
        />
      )}
      {toastMessage && <Toast key={refreshCount} message={toastMessage} onClose={clearToastMessage} />}
      <SearchDialog open={searchOpen} onClose={closeSearch} />
      <UpdateChecker />
    </div>
  )
}

export default App
