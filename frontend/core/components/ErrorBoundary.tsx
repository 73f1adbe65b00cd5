// A fault in one view stays in that view: it shows a short message with a way back, the error goes
// to the console, and the rest of the window keeps working.
import { Component, useState, type ErrorInfo, type ReactNode } from 'react'
import { useTranslation } from 'react-i18next'
import { useLocation, useNavigate } from 'react-router-dom'
import { AlertTriangle } from 'lucide-react'
import { Dialog, DialogContent, DialogDescription, DialogTitle } from './ui/dialog'
import { hasStoredAccount, startAgain } from '../startAgain'

export interface ErrorBoundaryProps {
  /** Names the view in the console line. */
  name: string
  fallback: (error: Error, reset: () => void) => ReactNode
  /** A new value clears a caught fault (the route's location, the Markdown text). */
  resetKey?: unknown
  children?: ReactNode
}

interface State {
  error: Error | null
  key: unknown
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, State> {
  state: State = { error: null, key: this.props.resetKey }

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error instanceof Error ? error : new Error(String(error)) }
  }

  static getDerivedStateFromProps(props: ErrorBoundaryProps, state: State): Partial<State> | null {
    if (Object.is(props.resetKey, state.key)) return null
    return { key: props.resetKey, error: null }
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`[ErrorBoundary] ${this.props.name} failed:`, error, info.componentStack ?? '')
  }

  reset = () => this.setState({ error: null })

  render(): ReactNode {
    return this.state.error ? this.props.fallback(this.state.error, this.reset) : this.props.children
  }
}

function FaultPanel({ text, children, testId }: { text: string; children?: ReactNode; testId: string }) {
  const { t } = useTranslation()
  return (
    <div role="alert" data-testid={testId} className="flex h-full flex-col items-center justify-center gap-3 p-8 text-center">
      <AlertTriangle size={28} className="text-muted-foreground" aria-hidden="true" />
      <h2 className="text-lg font-bold text-foreground">{t('fault.title')}</h2>
      <p className="max-w-md text-sm text-muted-foreground">{text}</p>
      {children && <div className="mt-2 flex gap-2">{children}</div>}
    </div>
  )
}

const buttonClass = 'border-2 border-foreground px-4 py-2 text-sm font-semibold hover:bg-foreground hover:text-background'

// "Try again" cannot help a fault that comes from stored data: the second button always can.
function AppFault({ reset, load }: { reset: () => void; load?: () => void }) {
  const { t } = useTranslation()
  const [account] = useState(hasStoredAccount)
  const [leaving, setLeaving] = useState(false)
  return (
    <div className="h-screen bg-background text-foreground">
      <FaultPanel text={t('fault.app')} testId="app-fault">
        <button type="button" className={buttonClass} onClick={reset} disabled={leaving}>
          {t('fault.retry')}
        </button>
        <button
          type="button"
          className={buttonClass}
          disabled={leaving}
          onClick={() => {
            setLeaving(true)
            void startAgain(load)
          }}
        >
          {t(account ? 'fault.signOutAndStartAgain' : 'fault.clearAndStartAgain')}
        </button>
      </FaultPanel>
    </div>
  )
}

/** Around the whole shell: the last line before a blank window. `load` starts the front end anew. */
export function AppBoundary({ children, load }: { children: ReactNode; load?: () => void }) {
  return (
    <ErrorBoundary name="app" fallback={(_e, reset) => <AppFault reset={reset} load={load} />}>
      {children}
    </ErrorBoundary>
  )
}

function PageFault({ reset }: { reset: () => void }) {
  const { t } = useTranslation()
  const navigate = useNavigate()
  return (
    <FaultPanel text={t('fault.page')} testId="page-fault">
      <button type="button" className={buttonClass} onClick={reset}>
        {t('fault.retry')}
      </button>
      <button type="button" className={buttonClass} onClick={() => navigate('/')}>
        {t('fault.home')}
      </button>
    </FaultPanel>
  )
}

/** Around one route's page; any navigation, to the same page too, gives it a fresh start. */
export function PageBoundary({ name, children }: { name: string; children: ReactNode }) {
  const location = useLocation()
  return (
    <ErrorBoundary name={`page ${name}`} resetKey={location.key} fallback={(_e, reset) => <PageFault reset={reset} />}>
      {children}
    </ErrorBoundary>
  )
}

function DialogFault({ onClose }: { onClose?: () => void }) {
  const { t } = useTranslation()
  return (
    <Dialog open onOpenChange={(open) => !open && onClose?.()}>
      <DialogContent data-testid="dialog-fault" className="p-6" showClose={false}>
        <DialogTitle className="mb-2 flex items-center gap-2 text-lg font-bold">
          <AlertTriangle size={20} aria-hidden="true" />
          {t('fault.title')}
        </DialogTitle>
        <DialogDescription className="mb-4 text-sm text-muted-foreground">{t('fault.dialog')}</DialogDescription>
        <div className="flex justify-end">
          <button type="button" className={buttonClass} onClick={() => onClose?.()}>
            {t('fault.close')}
          </button>
        </div>
      </DialogContent>
    </Dialog>
  )
}

/** Around a dialog: its fault shows in a small dialog whose close button closes the original. */
export function DialogBoundary({ name, onClose, children }: { name: string; onClose?: () => void; children: ReactNode }) {
  return (
    <ErrorBoundary name={`dialog ${name}`} fallback={() => <DialogFault onClose={onClose} />}>
      {children}
    </ErrorBoundary>
  )
}
