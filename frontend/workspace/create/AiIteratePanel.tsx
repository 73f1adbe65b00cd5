import { useEffect, useRef, useState, type KeyboardEvent } from 'react'
import { Check, ChevronDown, ChevronUp, CircleCheck, History, LoaderCircle, SendHorizontal, Sparkles, Undo2, X } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { enhanceText, type AiStreamEvent } from '@core/api/contentApi'
import { SafeMarkdown } from '@core/components/FilePreview'
import { useDialogFocus } from '@core/components/ui/useDialogFocus'
import { cn } from '@core/lib/utils'
import { useAppStore } from '@core/store'
import { formatDate } from '@core/lib/format'
import { Backdrop } from '@core/components/ui/backdrop'

export interface AiIteratePanelProps {
  content: string
  onApply: (text: string) => void
  onClose: () => void
}

export interface IterateQuickAction {
  labelKey: string
  instructionKey: string
}

export interface EditHistoryEntry {
  content: string
  instruction: string
  timestamp: Date
}

type Status = 'idle' | 'editing' | 'done'

export const QUICK_ACTIONS: IterateQuickAction[] = ['expand', 'simplify', 'addExamples', 'improveStructure', 'fixGrammar', 'translateEn', 'translateZh'].map((k) => ({
  labelKey: `aiIterate.quickActions.${k}`,
  instructionKey: `aiIterate.quickActions.${k}Instruction`,
}))

export function AiIteratePanel({ content, onApply, onClose }: AiIteratePanelProps) {
  const { t } = useTranslation()
  const isAuthenticated = useAppStore((s) => s.isAuthenticated)
  const theme = useAppStore((s) => s.theme)
  const showToast = useAppStore((s) => s.showToast)
  const panel = useRef<HTMLDivElement>(null)
  useDialogFocus(panel)

  const [working, setWorking] = useState(content)
  const [instruction, setInstruction] = useState('')
  const [status, setStatus] = useState<Status>('idle')
  const [result, setResult] = useState('')
  const [history, setHistory] = useState<EditHistoryEntry[]>([])
  const [historyOpen, setHistoryOpen] = useState(false)
  const [quickOpen, setQuickOpen] = useState(true)
  const streamed = useRef('')
  const box = useRef<HTMLTextAreaElement>(null)
  const mounted = useRef(true)
  const run = useRef(0)

  useEffect(() => {
    mounted.current = true
    box.current?.focus()
    return () => {
      mounted.current = false
    }
  }, [])

  useEffect(() => {
    if (history.length === 0 && content !== '') {
      setHistory([{ content, instruction: t('aiIterate.initialContent'), timestamp: new Date() }])
    }
  }, [history.length, content, t])

  const send = async (text: string) => {
    const { isAuthenticated: signedIn, accessToken } = useAppStore.getState()
    if (!signedIn || !accessToken) {
      showToast(t('aiIterate.loginRequired'), 'warning')
      return
    }
    if (!text.trim()) {
      showToast(t('aiIterate.enterInstruction'), 'warning')
      return
    }
    const id = ++run.current
    // Events of a closed panel, or of an earlier request, reach nothing.
    const live = () => mounted.current && run.current === id
    let ended = false
    setStatus('editing')
    setResult('')
    streamed.current = ''
    const onEvent = (event: AiStreamEvent) => {
      if (!live()) return
      if (event.type === 'content') {
        if (typeof event.text === 'string' && event.text) {
          streamed.current += event.text
          setResult(streamed.current)
        }
      } else if (event.type === 'done') {
        ended = true
        setStatus('done')
      } else if (event.type === 'error') {
        ended = true
        setStatus('idle')
        showToast(typeof event.message === 'string' && event.message ? event.message : t('aiIterate.editFailed'), 'error')
      }
    }
    try {
      await enhanceText(accessToken, { text: working, type: 'rewrite', context: text.trim() }, onEvent)
      // A stream that stops without its last event: what came is the rewrite; nothing came is a failure.
      if (live() && !ended) {
        if (streamed.current) {
          setStatus('done')
        } else {
          setStatus('idle')
          showToast(t('aiIterate.editFailed'), 'error')
        }
      }
    } catch (e) {
      if (!live() || ended) return
      setStatus('idle')
      showToast(e instanceof Error && e.message ? e.message : t('aiIterate.editFailed'), 'error')
    }
  }

  const quickAction = (action: IterateQuickAction) => {
    const text = t(action.instructionKey)
    setInstruction(text)
    void send(text)
  }

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && !event.shiftKey) {
      event.preventDefault()
      if (status !== 'editing') void send(instruction)
    }
  }

  const accept = () => {
    if (!result) return
    setHistory((h) => [...h, { content: result, instruction: instruction || t('aiIterate.quickActionLabel'), timestamp: new Date() }])
    setWorking(result)
    setResult('')
    setInstruction('')
    setStatus('idle')
  }

  const discard = () => {
    setResult('')
    setStatus('idle')
  }

  const undo = () => {
    if (history.length <= 1) return
    const rest = history.slice(0, -1)
    setHistory(rest)
    setWorking(rest[rest.length - 1].content)
  }

  const restore = (entry: EditHistoryEntry) => {
    setWorking(entry.content)
    setHistoryOpen(false)
  }

  const apply = () => {
    onApply(working)
    onClose()
  }

  const editing = status === 'editing'

  return (
    <Backdrop className="flex items-center justify-center bg-black/60 p-4 backdrop-blur-sm">
      <div ref={panel} role="dialog" aria-modal="true" aria-labelledby="ai-iterate-title" className="flex max-h-[90vh] w-full max-w-4xl flex-col border-2 border-foreground bg-background">
        <div className="flex items-center justify-between border-b border-border p-4">
          <h2 id="ai-iterate-title" className="flex items-center gap-2 text-lg font-bold">
            <Sparkles size={18} className="text-purple-600" />
            {t('aiIterate.title')}
          </h2>
          <div className="flex items-center gap-2">
            <button
              type="button"
              className={cn('flex items-center gap-1 border border-border px-2 py-1 text-sm', historyOpen && 'bg-foreground text-background')}
              onClick={() => setHistoryOpen((o) => !o)}
              aria-expanded={historyOpen}
            >
              <History size={14} />
              {t('aiIterate.historyCount', { count: history.length })}
            </button>
            <button type="button" title={t('aiIterate.undo')} aria-label={t('aiIterate.undo')} className="p-1 disabled:opacity-30" onClick={undo} disabled={history.length <= 1}>
              <Undo2 size={16} />
            </button>
            <button type="button" aria-label={t('common.close')} className="p-1" onClick={onClose}>
              <X size={18} />
            </button>
          </div>
        </div>

        <div className="flex min-h-0 flex-1">
          <div className="flex min-w-0 flex-1 flex-col gap-4 overflow-y-auto p-4">
            <div className="min-h-0 flex-1 overflow-auto" data-color-mode={theme} tabIndex={0} role="region" aria-label={t('aiIterate.title')}>
              {status === 'idle' ? (
                <div className="min-h-[300px]" data-testid="iterate-working">
                  <SafeMarkdown>{working || t('aiIterate.noContent')}</SafeMarkdown>
                </div>
              ) : (
                <div className="space-y-2">
                  {editing ? (
                    <div className="flex items-center gap-2 text-sm">
                      <LoaderCircle size={16} className="animate-spin text-purple-600" />
                      {t('aiIterate.editing')}
                    </div>
                  ) : (
                    <div className="flex items-center gap-2 text-sm text-green-700 dark:text-green-400">
                      <CircleCheck size={16} />
                      {t('aiIterate.editComplete')}
                    </div>
                  )}
                  <div className="min-h-[300px] border border-purple-500 p-4" style={{ background: 'var(--secondary)' }} data-testid="iterate-result">
                    <SafeMarkdown>{result || t('aiIterate.processing')}</SafeMarkdown>
                  </div>
                  {status === 'done' && (
                    <div className="flex gap-2">
                      <button type="button" className="btn flex items-center gap-1 bg-green-700 text-white hover:bg-green-800" onClick={accept}>
                        <Check size={14} />
                        {t('aiIterate.acceptChanges')}
                      </button>
                      <button type="button" className="btn btn-secondary flex items-center gap-1" onClick={discard}>
                        <X size={14} />
                        {t('aiIterate.discard')}
                      </button>
                    </div>
                  )}
                </div>
              )}
            </div>

            {status === 'idle' && (
              <div>
                <button type="button" className="flex items-center gap-1 text-sm font-semibold" onClick={() => setQuickOpen((o) => !o)} aria-expanded={quickOpen}>
                  {t('aiIterate.quickActionsTitle')}
                  {quickOpen ? <ChevronUp size={14} /> : <ChevronDown size={14} />}
                </button>
                {quickOpen && (
                  <div className="mt-2 flex flex-wrap gap-2">
                    {QUICK_ACTIONS.map((action) => (
                      <button key={action.labelKey} type="button" className="border border-border px-3 py-1 text-sm hover:border-purple-500" onClick={() => quickAction(action)}>
                        {t(action.labelKey)}
                      </button>
                    ))}
                  </div>
                )}
              </div>
            )}

            <div>
              <div className="flex gap-2">
                <textarea
                  ref={box}
                  rows={2}
                  className="flex-1 resize-none border border-border bg-background px-3 py-2 text-sm focus:border-foreground focus:outline-none disabled:opacity-50"
                  value={instruction}
                  onChange={(e) => setInstruction(e.target.value)}
                  onKeyDown={onKeyDown}
                  placeholder={t('aiIterate.inputPlaceholder')}
                  aria-label={t('aiIterate.inputPlaceholder')}
                  disabled={editing}
                />
                <button
                  type="button"
                  aria-label={t('aiIterate.send')}
                  className="flex w-12 items-center justify-center bg-purple-700 text-white disabled:opacity-50"
                  onClick={() => void send(instruction)}
                  disabled={editing || !instruction.trim() || !isAuthenticated}
                >
                  {editing ? <LoaderCircle size={16} className="animate-spin" /> : <SendHorizontal size={16} />}
                </button>
              </div>
              {!isAuthenticated && <p className="mt-1 text-sm text-yellow-700 dark:text-yellow-400">{t('aiIterate.loginRequired')}</p>}
            </div>
          </div>

          {historyOpen && (
            <div className="w-64 shrink-0 overflow-y-auto border-l border-border p-3">
              <h3 className="mb-2 text-sm font-bold">{t('aiIterate.editHistory')}</h3>
              <div className="space-y-1">
                {[...history].reverse().map((entry, i) => (
                  <button key={history.length - i} type="button" className="block w-full border border-border p-2 text-left hover:bg-secondary" onClick={() => restore(entry)}>
                    <span className="block truncate text-sm">{entry.instruction}</span>
                    <span className="block text-[10px] text-muted-foreground">{formatDate(entry.timestamp, 'time')}</span>
                  </button>
                ))}
              </div>
            </div>
          )}
        </div>

        <div className="flex items-center justify-between gap-4 border-t border-border p-4">
          <span className="text-xs text-muted-foreground">{t('aiIterate.footerHint')}</span>
          <div className="flex gap-2">
            <button type="button" className="btn btn-secondary" onClick={onClose}>
              {t('common.cancel')}
            </button>
            <button type="button" className="btn btn-primary" onClick={apply} disabled={editing}>
              {t('aiIterate.applyToEditor')}
            </button>
          </div>
        </div>
      </div>
    </Backdrop>
  )
}
