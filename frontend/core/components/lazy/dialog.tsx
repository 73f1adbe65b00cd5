// Dialogs that load on first use: each comes with its own fault boundary, so a fault inside one
// closes it with a message instead of taking the page down.
import { lazy, Suspense, type ComponentType, type JSX, type ReactNode } from 'react'
import { DialogBoundary } from '../ErrorBoundary'

export function lazyDialog<P extends { onClose?: () => void }>(name: string, load: () => Promise<{ default: (props: P) => ReactNode }>): ComponentType<P> {
  const Loaded = lazy(load)
  function LazyDialog(props: P) {
    return (
      <DialogBoundary name={name} onClose={props.onClose}>
        <Suspense fallback={null}>
          <Loaded {...(props as P & JSX.IntrinsicAttributes)} />
        </Suspense>
      </DialogBoundary>
    )
  }
  LazyDialog.displayName = `LazyDialog(${name})`
  return LazyDialog
}
