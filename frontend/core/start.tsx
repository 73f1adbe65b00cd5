// Starts the front end: translations, store, token read-back, debugging hook, then the shell.
import { StrictMode } from 'react'
import { createRoot } from 'react-dom/client'
import { BrowserRouter } from 'react-router-dom'
import './i18n'
import { installCacheHook } from './cache'
import { AppBoundary } from './components/ErrorBoundary'
import { installReadableConsole } from './lib/consoleText'
import { whenIdle } from './lib/whenIdle'
import { App } from './shell/App'
import { configureShell, type ShellParts } from './shell/parts'
import { whenTokensReady } from './tokenVault'

export function startApp(parts: Partial<ShellParts> = {}): void {
  installReadableConsole()
  configureShell(parts)
  installCacheHook()
  void whenTokensReady()
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <BrowserRouter>
        <AppBoundary>
          <App />
        </AppBoundary>
      </BrowserRouter>
    </StrictMode>,
  )
  // The previews' worker and grammars load once the first page is in and the app is idle.
  whenIdle(() => {
    import('./components/markdown/warmup').then(
      (m) => m.warmPreviews(),
      (e) => console.error('[markdown] the previews could not be readied:', e),
    )
  })
}
