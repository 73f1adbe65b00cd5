// Guided set-up of the coding agent: dependencies, install steps in a terminal, API key.
import { useCallback, useEffect, useRef, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { useNavigate } from 'react-router-dom'
import type { Terminal as XTerm } from '@xterm/xterm'
import type { FitAddon as XFitAddon } from '@xterm/addon-fit'
import {
  Check,
  ChevronRight,
  Circle,
  CircleAlert,
  Copy,
  ExternalLink,
  Key,
  LoaderCircle,
  RefreshCw,
  Settings2,
  Terminal as TerminalIcon,
  Wallet,
  X,
} from 'lucide-react'
import { hostBridge, invoke, type Disposable, type PtyHandle } from '@core/bridge'
import { spawnPty } from '@core/pty'
import { useAppStore } from '@core/store'
import { fetchWallet } from '@core/api/authClient'
import { getApiBaseUrl } from '@core/api/buildSettings'
import { loadTerminal } from '@core/components/lazy/terminal'
import { Button, Dialog, DialogContent, DialogTitle, Input } from '@core/components/ui'
import { loginShellLaunch } from './loginShell'
import type { ApiKeyValidation, DependencyInfo, DependencyStatus, InstallStep, ManualInstructions } from './types'
import { formatMoney } from '@core/lib/format'

export type SetupStep = 'checking' | 'install' | 'configure' | 'complete'

export interface ClaudeSetupWizardProps {
  isOpen: boolean
  onClose: () => void
  onComplete: () => void
}

const TERMINAL_THEME = {
  background: '#0d1117',
  foreground: '#c9d1d9',
  cursor: '#58a6ff',
  cursorAccent: '#0d1117',
  selectionBackground: '#264f78',
  black: '#484f58',
  red: '#ff7b72',
  green: '#3fb950',
  yellow: '#d29922',
  blue: '#58a6ff',
  magenta: '#bc8cff',
  cyan: '#39c5cf',
  white: '#b1bac4',
  brightBlack: '#6e7681',
  brightRed: '#ffa198',
  brightGreen: '#56d364',
  brightYellow: '#e3b341',
  brightBlue: '#79c0ff',
  brightMagenta: '#d2a8ff',
  brightCyan: '#56d4dd',
  brightWhite: '#f0f6fc',
}

const SGR = { cyan: 36, brightBlack: 90, yellow: 33, green: 32, red: 31 } as const
export const colored = (color: keyof typeof SGR, text: string) => `\x1b[${SGR[color]}m${text}\x1b[0m`

// The user-facing line for a failed validation or configuration.
export function describeSetupError(failure: unknown, t: (key: string) => string): string {
  const raw = typeof failure === 'string' ? failure : failure instanceof Error ? failure.message : String(failure ?? '')
  const text = raw.toLowerCase()
  if (['network', 'fetch', 'connection'].some((w) => text.includes(w))) return t('setup.networkError')
  if (['500', '502', '503'].some((w) => text.includes(w))) return t('setup.serverError')
  if (text.includes('429') || text.includes('rate')) return t('setup.rateLimited')
  if (text.includes('401') || text.includes('unauthorized')) return t('setup.sessionExpired')
  return raw === '' ? t('setup.unknownError') : raw
}

// How a step's command is started: PowerShell as it is; anything else is POSIX shell text,
// read by /bin/sh with the environment of the user's login shell, whichever shell that is.
export function installLaunch(step: InstallStep): { file: string; args: string[] } {
  if (step.shell === 'powershell') return { file: 'powershell', args: ['-Command', step.command] }
  return loginShellLaunch(['/bin/sh', '-c', step.command])
}

// The package manager row is Homebrew's, which applies on macOS only: elsewhere it could never
// be installed from here.
const packageManagerApplies = (platform: string) => platform === 'macos'

export const isCodeLine = (line: string) => line.startsWith('$') || ['curl', 'brew', 'npm'].some((w) => line.includes(w))

function DependencyRow({ dep }: { dep: DependencyInfo }) {
  const { t } = useTranslation()
  return (
    <div className="flex items-center gap-2 py-1 text-sm" data-testid="dependency-row" data-installed={dep.installed}>
      {dep.installed ? <Check size={16} className="text-green-600" /> : <Circle size={16} className="text-muted-foreground" />}
      <span className="flex-1">{dep.name}</span>
      <span className="font-mono text-xs text-muted-foreground">{dep.installed ? (dep.version ?? t('setup.installed')) : t('setup.notInstalled')}</span>
    </div>
  )
}

export function ClaudeSetupWizard({ isOpen, onClose, onComplete }: ClaudeSetupWizardProps) {
  const { t } = useTranslation()
  const navigate = useNavigate()
  const isAuthenticated = useAppStore((s) => s.isAuthenticated)

  const [step, setStep] = useState<SetupStep>('checking')
  const [dependencyStatus, setDependencyStatus] = useState<DependencyStatus | null>(null)
  const [installSteps, setInstallSteps] = useState<InstallStep[]>([])
  const [currentStepIndex, setCurrentStepIndex] = useState(0)
  const [installing, setInstalling] = useState(false)
  const [installError, setInstallError] = useState<string | null>(null)
  const [manualInstructions, setManualInstructions] = useState<ManualInstructions | null>(null)
  const [apiKeyText, setApiKeyText] = useState('')
  const [validating, setValidating] = useState(false)
  const [configuring, setConfiguring] = useState(false)
  const [apiKeyError, setApiKeyError] = useState<string | null>(null)
  const [copied, setCopied] = useState(false)
  const [walletBalance, setWalletBalance] = useState<number | null>(null)

  const hostRef = useRef<HTMLDivElement | null>(null)
  const terminalRef = useRef<{ term: XTerm; fit: XFitAddon } | null>(null)
  const processRef = useRef<PtyHandle | null>(null)
  const alive = useRef(true)
  useEffect(() => {
    alive.current = true
    return () => {
      alive.current = false
    }
  }, [])

  const baseUrlLine = `export ANTHROPIC_BASE_URL="${getApiBaseUrl()}/api/v1/anthropic"`

  const checkSetup = useCallback(async () => {
    setStep('checking')
    try {
      const status = await invoke<DependencyStatus>('check_dependencies')
      setDependencyStatus(status)
      if (status.claude_code.installed) {
        setStep(status.config.api_key_set ? 'complete' : 'configure')
        return
      }
      const steps = await invoke<InstallStep[]>('get_install_steps')
      setInstallSteps(steps)
      setStep('install')
    } catch (e) {
      console.error('Failed to check dependencies:', e)
    }
  }, [])

  useEffect(() => {
    if (isOpen) void checkSetup()
  }, [isOpen, checkSetup])

  // The terminal lives while the install view is shown; each entry starts with an empty one.
  const installShown = isOpen && step === 'install'
  useEffect(() => {
    if (!installShown) return
    let disposed = false
    let onResize: (() => void) | null = null
    void loadTerminal().then(({ Terminal, FitAddon }) => {
      if (disposed || !hostRef.current) return
      // The name of the terminal's input field, which xterm.js keeps for every terminal it opens.
      Terminal.strings.promptLabel = t('setup.terminalInput')
      const term = new Terminal({
        fontFamily: 'JetBrains Mono, Menlo, Monaco, Consolas, monospace',
        fontSize: 13,
        cursorBlink: true,
        cursorStyle: 'block',
        scrollback: 1000,
        theme: TERMINAL_THEME,
      })
      const fit = new FitAddon()
      term.loadAddon(fit)
      term.open(hostRef.current)
      terminalRef.current = { term, fit }
      setTimeout(() => {
        if (!disposed) fit.fit()
      }, 100)
      onResize = () => {
        fit.fit()
        processRef.current?.resize(term.cols, term.rows)
      }
      window.addEventListener('resize', onResize)
    })
    return () => {
      disposed = true
      if (onResize) window.removeEventListener('resize', onResize)
      terminalRef.current?.term.dispose()
      terminalRef.current = null
    }
  }, [installShown])

  // Writes to whichever terminal is shown now; output for a disposed one is dropped.
  const writeLine = (text = '') => terminalRef.current?.term.writeln(text)

  const finishVerification = useCallback(async () => {
    writeLine()
    writeLine(colored('cyan', 'Verifying installation...'))
    await new Promise((r) => setTimeout(r, 1000))
    let status: DependencyStatus
    try {
      status = await invoke<DependencyStatus>('check_dependencies')
    } catch (e) {
      writeLine(colored('red', `Error: ${String(e)}`))
      setInstallError(String(e))
      setInstalling(false)
      return
    }
    setDependencyStatus(status)
    if (status.claude_code.installed) {
      writeLine(colored('green', '✓ All dependencies installed!'))
      setInstalling(false)
      setTimeout(() => {
        if (alive.current) setStep(status.config.api_key_set ? 'complete' : 'configure')
      }, 1000)
    } else {
      setInstalling(false)
      setInstallError('Installation completed but verification failed. You may need to restart the app.')
    }
  }, [])

  const runInstallStep = useCallback(
    async (stepRecord: InstallStep, index: number, steps: InstallStep[]) => {
      const terminal = terminalRef.current
      if (!terminal || !stepRecord.command) return
      setInstalling(true)
      setInstallError(null)
      writeLine()
      writeLine(colored('cyan', `━━━ Installing ${stepRecord.name} ━━━`))
      writeLine(colored('brightBlack', stepRecord.description))
      writeLine()
      writeLine(colored('yellow', `$ ${stepRecord.command}`))
      writeLine()
      const launch = installLaunch(stepRecord)
      let handle: PtyHandle
      try {
        handle = await spawnPty(launch.file, launch.args, { cols: terminal.term.cols, rows: terminal.term.rows })
      } catch (e) {
        writeLine(colored('red', `Error: ${String(e)}`))
        setInstallError(String(e))
        setInstalling(false)
        return
      }
      processRef.current = handle
      const forwards: Disposable[] = [handle.onData((chunk) => terminalRef.current?.term.write(chunk))]
      const typed = terminal.term.onData((data) => handle.write(data))
      forwards.push(typed)
      handle.onExit(({ exitCode }) => {
        forwards.forEach((f) => f.dispose())
        processRef.current = null
        writeLine()
        if (exitCode === 0) {
          writeLine(colored('green', `✓ ${stepRecord.name} installed successfully`))
          if (steps.slice(index + 1).some((s) => !s.skip_reason)) {
            setCurrentStepIndex(index + 1)
            setInstalling(false)
          } else {
            void finishVerification()
          }
        } else {
          writeLine(colored('red', `✗ Installation failed (exit code: ${exitCode})`))
          setInstallError(`Installation failed with exit code ${exitCode}`)
          setInstalling(false)
        }
      })
    },
    [finishVerification],
  )

  const installNow = () => {
    const index = installSteps.findIndex((s, i) => i >= currentStepIndex && !s.skip_reason)
    if (index < 0) return
    setCurrentStepIndex(index)
    void runInstallStep(installSteps[index], index, installSteps)
  }

  const loadManualInstructions = async () => {
    const s = installSteps[currentStepIndex]
    if (!s || s.skip_reason) return
    try {
      setManualInstructions(await invoke<ManualInstructions>('get_manual_install_instructions', { stepId: s.id }))
    } catch (e) {
      console.error('Failed to get manual instructions:', e)
    }
  }

  const submitApiKey = async () => {
    const key = apiKeyText.trim()
    if (key === '') return
    setValidating(true)
    setApiKeyError(null)
    try {
      const validation = await invoke<ApiKeyValidation>('validate_api_key', { apiKey: key })
      if (!validation.valid) {
        setApiKeyError(validation.message ? validation.message : t('setup.invalidApiKey'))
        setValidating(false)
        return
      }
      if (validation.error_code === 'insufficient_balance') console.warn('API key valid but insufficient balance')
      setValidating(false)
      setConfiguring(true)
      await invoke('configure_claude_code', { apiKey: key })
      try {
        setDependencyStatus(await invoke<DependencyStatus>('check_dependencies'))
      } catch {
        // the previous status stays
      }
      if (useAppStore.getState().isAuthenticated) {
        try {
          const wallet = await fetchWallet()
          setWalletBalance(typeof wallet.balance === 'number' ? wallet.balance : null)
        } catch (e) {
          console.error('Failed to fetch wallet:', e)
        }
      }
      setConfiguring(false)
      setStep('complete')
    } catch (e) {
      setApiKeyError(describeSetupError(e, t))
      setValidating(false)
      setConfiguring(false)
    }
  }

  const copyBaseUrl = async () => {
    try {
      await navigator.clipboard.writeText(baseUrlLine)
      setCopied(true)
      setTimeout(() => alive.current && setCopied(false), 2000)
    } catch {
      // nothing changes
    }
  }

  const subtitle = { checking: 'setup.checking', install: 'setup.installing', configure: 'setup.configureApi', complete: 'setup.complete' }[step]
  const keySet = dependencyStatus?.config.api_key_set === true
  const busySpinner = <LoaderCircle size={16} className="animate-spin" />

  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && onClose()}>
      <DialogContent
        showClose={false}
        aria-describedby={undefined}
        data-testid="setup-wizard"
        className="flex max-h-[85vh] max-w-2xl flex-col border-2 border-foreground p-0"
      >
        <div className="flex items-start justify-between border-b-2 border-foreground px-6 py-4">
          <div>
            <DialogTitle className="font-bold uppercase">{t('setup.title')}</DialogTitle>
            <p className="text-sm text-muted-foreground" data-testid="setup-subtitle">
              {t(subtitle)}
            </p>
          </div>
          <Button variant="ghost" size="icon" aria-label={t('common.close')} onClick={onClose}>
            <X size={20} />
          </Button>
        </div>

        <div className="min-h-0 flex-1 overflow-y-auto p-6">
          {step === 'checking' && (
            <div className="flex flex-col items-center gap-3 py-10 text-muted-foreground">
              <LoaderCircle size={48} className="animate-spin" />
              {t('setup.checkingDeps')}
            </div>
          )}

          {step === 'install' && (
            <div className="space-y-4">
              <div className="rounded-[8px] border border-border-light p-3">
                <h3 className="mb-1 text-sm font-semibold">{t('setup.dependencies')}</h3>
                {dependencyStatus && (
                  <>
                    {packageManagerApplies(dependencyStatus.platform) && <DependencyRow dep={dependencyStatus.package_manager} />}
                    <DependencyRow dep={dependencyStatus.node} />
                    <DependencyRow dep={dependencyStatus.npm} />
                    <DependencyRow dep={dependencyStatus.claude_code} />
                  </>
                )}
              </div>
              <div className="overflow-hidden rounded-[8px]">
                <div className="flex items-center gap-2 bg-[#0d1117] px-3 py-1.5 text-xs text-[#c9d1d9]">
                  <TerminalIcon size={14} />
                  {t('setup.terminal')}
                </div>
                <div ref={hostRef} data-testid="setup-terminal" className="h-[200px] bg-[#0d1117] p-2" />
              </div>
              {installError && (
                <div role="alert" className="rounded-[8px] border border-red-500/50 bg-red-500/10 p-3 text-sm">
                  <div className="flex items-center gap-2 font-semibold text-red-700 dark:text-red-400">
                    <CircleAlert size={16} />
                    {t('setup.installFailed')}
                  </div>
                  <p className="mt-1" data-testid="install-error">
                    {installError}
                  </p>
                  <Button variant="link" size="sm" className="px-0" onClick={() => void loadManualInstructions()}>
                    {t('setup.showManualInstructions')}
                    <ChevronRight size={14} />
                  </Button>
                </div>
              )}
              {manualInstructions && (
                <div className="rounded-[8px] border border-border-light p-3 text-sm" data-testid="manual-instructions">
                  <div className="flex items-center justify-between">
                    <h3 className="font-semibold">{manualInstructions.title}</h3>
                    <Button variant="ghost" size="icon" aria-label={t('common.close')} onClick={() => setManualInstructions(null)}>
                      <X size={16} />
                    </Button>
                  </div>
                  <ol className="ml-5 list-decimal space-y-1">
                    {manualInstructions.instructions.map((line, i) => (
                      <li key={i}>{isCodeLine(line) ? <code className="font-mono text-xs">{line}</code> : line}</li>
                    ))}
                  </ol>
                  {manualInstructions.docs_url && (
                    <a href={manualInstructions.docs_url} target="_blank" rel="noopener noreferrer" className="mt-2 inline-flex items-center gap-1 text-blue-600 underline">
                      {t('setup.viewDocs')}
                      <ExternalLink size={12} />
                    </a>
                  )}
                </div>
              )}
            </div>
          )}

          {step === 'configure' && (
            <div className="space-y-4 text-sm">
              <div className="flex items-center gap-2 rounded-[8px] bg-green-500/10 p-3 text-green-700 dark:text-green-400">
                <Check size={16} />
                {t('setup.claudeCodeInstalled')}
              </div>
              <div className="rounded-[8px] border border-border-light p-3">
                <h3 className="mb-2 font-semibold">{t('setup.whyVantorelApi')}</h3>
                {(['setup.benefit1', 'setup.benefit2', 'setup.benefit3'] as const).map((k) => (
                  <div key={k} className="flex items-center gap-2">
                    <Check size={14} className="text-green-600" />
                    {t(k)}
                  </div>
                ))}
              </div>
              <div className="space-y-1">
                <label htmlFor="setup-api-key" className="font-medium">
                  {t('setup.apiKey')}
                </label>
                <Input
                  id="setup-api-key"
                  type="text"
                  autoComplete="off"
                  spellCheck={false}
                  className="font-mono"
                  placeholder={t('setup.apiKeyPlaceholder')}
                  value={apiKeyText}
                  onChange={(e) => setApiKeyText(e.target.value)}
                />
                {apiKeyError && (
                  <p className="text-xs text-red-600" data-testid="api-key-error">
                    {apiKeyError}
                  </p>
                )}
              </div>
              <div className="rounded-[8px] border border-dashed border-border p-3">
                <div className="flex items-center gap-2 font-medium">
                  <Key size={14} />
                  {t('setup.noApiKey')}
                </div>
                <p className="text-muted-foreground">{t('setup.getApiKeySteps')}</p>
                <Button
                  variant="link"
                  size="sm"
                  className="px-0"
                  onClick={() => {
                    onClose()
                    navigate('/settings')
                  }}
                >
                  {t('setup.goToSettings')}
                  <ChevronRight size={14} />
                </Button>
              </div>
              <div className="rounded-[8px] border border-border-light p-3">
                <h3 className="mb-1 font-semibold">{t('setup.configWillAdd')}</h3>
                <div className="flex items-center gap-2">
                  <code className="min-w-0 flex-1 break-all font-mono text-xs">{baseUrlLine}</code>
                  <Button variant="ghost" size="icon" className="h-7 w-7" aria-label={t('common.copy')} onClick={() => void copyBaseUrl()}>
                    {copied ? <Check size={14} /> : <Copy size={14} />}
                  </Button>
                </div>
                <code className="block font-mono text-xs">export ANTHROPIC_API_KEY="your-api-key"</code>
              </div>
            </div>
          )}

          {step === 'complete' && (
            <div className="flex flex-col items-center gap-3 text-center text-sm">
              <div className="flex h-16 w-16 items-center justify-center bg-green-600">
                <Check size={32} className="text-white" />
              </div>
              <h3 className="text-lg font-bold">{t('setup.allSet')}</h3>
              <p className="text-muted-foreground">{t(keySet ? 'setup.readyToUse' : 'setup.readyToUseNoKey')}</p>
              {keySet && (
                <div className="w-full rounded-[8px] border border-border-light p-3">
                  <div className="flex items-center justify-center gap-2">
                    <Check size={14} className="text-green-600" />
                    {t('setup.configuredWith')}
                  </div>
                  <code className="font-mono text-xs" data-testid="key-preview">
                    {dependencyStatus?.config.api_key_preview}
                  </code>
                </div>
              )}
              {isAuthenticated && walletBalance !== null && (
                <div className="w-full rounded-[8px] border border-border-light p-3" data-testid="wizard-wallet">
                  <div className="flex items-center justify-between">
                    <span className="flex items-center gap-2">
                      <Wallet size={14} />
                      {t('setup.walletBalance')}
                    </span>
                    <span className="font-mono">{formatMoney(walletBalance, 'USD', 4)}</span>
                  </div>
                  {walletBalance < 0.01 && (
                    <div className="mt-2 text-amber-700 dark:text-amber-400">
                      {t('setup.insufficientBalance')}
                      <Button variant="link" size="sm" onClick={() => void hostBridge.open(`${getApiBaseUrl()}/web/account/developer`).catch(() => {})}>
                        {t('setup.topUpWallet')}
                        <ExternalLink size={12} />
                      </Button>
                    </div>
                  )}
                </div>
              )}
              {keySet && (
                <Button variant="ghost" size="sm" onClick={() => setStep('configure')}>
                  <Settings2 size={14} />
                  {t('setup.reconfigureApi')}
                </Button>
              )}
            </div>
          )}
        </div>

        {step !== 'checking' && (
          <div className="flex items-center justify-between gap-2 border-t-2 border-foreground px-6 py-3">
            {step === 'install' && (
              <>
                <Button variant="ghost" size="sm" onClick={() => void checkSetup()}>
                  <RefreshCw size={14} />
                  {t('setup.recheckDeps')}
                </Button>
                <div className="flex gap-2">
                  <Button variant="outline" onClick={onClose}>
                    {t('common.cancel')}
                  </Button>
                  <Button onClick={installNow} disabled={installing}>
                    {installing ? (
                      <>
                        {busySpinner}
                        {t('setup.installing')}
                      </>
                    ) : (
                      t('setup.installNow')
                    )}
                  </Button>
                </div>
              </>
            )}
            {step === 'configure' && (
              <>
                <Button variant="outline" onClick={() => setStep('complete')}>
                  {t('setup.skipForNow')}
                </Button>
                <Button onClick={() => void submitApiKey()} disabled={apiKeyText.trim() === '' || validating || configuring}>
                  {validating ? (
                    <>
                      {busySpinner}
                      {t('setup.validating')}
                    </>
                  ) : configuring ? (
                    <>
                      {busySpinner}
                      {t('setup.configuring')}
                    </>
                  ) : (
                    t('setup.configure')
                  )}
                </Button>
              </>
            )}
            {step === 'complete' && (
              <Button
                className="ml-auto"
                onClick={() => {
                  onComplete()
                  onClose()
                }}
              >
                {t('setup.startUsing')}
              </Button>
            )}
          </div>
        )}
      </DialogContent>
    </Dialog>
  )
}

export default ClaudeSetupWizard
