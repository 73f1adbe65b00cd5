import { useCallback, useEffect, useRef, useState } from 'react'
import { Check, CircleAlert, Copy, Download, LoaderCircle, RotateCcw, Sparkles, X } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { generateSkill, type AiStreamEvent } from '@core/api/contentApi'
import { invoke } from '@core/bridge'
import { detectTools, installSkill } from '@core/commands'
import { SafeMarkdown } from '@core/components/FilePreview'
import { ToolSelector } from '@core/components/ToolSelector'
import { Select } from '@core/components/ui/select'
import { useDialogFocus } from '@core/components/ui/useDialogFocus'
import { useAppStore } from '@core/store'
import { Backdrop } from '@core/components/ui/backdrop'

export interface AiGenerateDialogProps {
  open: boolean
  onClose: () => void
  onApply: (text: string, generationId: string) => void
  category?: string
}

type Status = 'idle' | 'generating' | 'done' | 'error'

const FIELD_CLASS =
  'w-full border border-border bg-background px-3 py-2 text-sm text-foreground focus:border-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-foreground disabled:opacity-50'

export const MIN_DESCRIPTION = 10
export const COPIED_MS = 2000

const LANGUAGES = [
  { value: 'en', key: 'aiGenerate.languages.en' },
  { value: 'zh', key: 'aiGenerate.languages.zh' },
] as const

export const GENERATE_CATEGORIES = [
  ['development', 'development'],
  ['devops', 'devops'],
  ['testing', 'testing'],
  ['documentation', 'documentation'],
  ['ai-ml', 'aiMl'],
  ['frontend', 'frontend'],
  ['backend', 'backend'],
  ['security', 'security'],
  ['productivity', 'productivity'],
  ['other', 'other'],
] as const

/** The name to install under: the text's "name:" line, else the description's first three words. */
export function installNameFor(text: string, description: string): string {
  const m = /^name:\s*["']?([^"'\r\n]+)["']?/m.exec(text)
  if (m && m[1].trim()) return m[1].trim()
  const words = description.trim().split(/\s+/).slice(0, 3).join('-').toLowerCase()
  return words.replace(/[^a-z0-9-]/g, '') || 'generated-skill'
}

function isAbort(e: unknown): boolean {
  return typeof e === 'object' && e !== null && (e as { name?: unknown }).name === 'AbortError'
}

/** The start event's id as text, whatever JSON type the server gave it; none when absent or empty. */
export function generationIdOf(value: unknown): string | null {
  if (value === undefined || value === null || value === '') return null
  if (typeof value === 'string') return value
  if (typeof value === 'object') {
    const text = JSON.stringify(value)
    return text === '{}' || text === '[]' ? null : text
  }
  return String(value)
}

export function AiGenerateDialog({ open, onClose, onApply, category }: AiGenerateDialogProps) {
  const { t } = useTranslation()
  const isAuthenticated = useAppStore((s) => s.isAuthenticated)
  const theme = useAppStore((s) => s.theme)
  const selectedToolIds = useAppStore((s) => s.selectedToolIds)
  const showToast = useAppStore((s) => s.showToast)
  const panel = useRef<HTMLDivElement>(null)
  // Escape has its own rule here: it does nothing while generating.
  useDialogFocus(panel, { open })

  const startCategory = category || 'development'
  const [description, setDescription] = useState('')
  const [language, setLanguage] = useState<'en' | 'zh'>('en')
  const [chosenCategory, setChosenCategory] = useState(startCategory)
  const [status, setStatus] = useState<Status>('idle')
  const [generated, setGenerated] = useState('')
  const [generationId, setGenerationId] = useState<string | null>(null)
  const [remaining, setRemaining] = useState<number | null>(null)
  const [errorText, setErrorText] = useState<string | null>(null)
  const [copied, setCopied] = useState(false)
  const [installing, setInstalling] = useState(false)

  const accumulator = useRef('')
  const controller = useRef<AbortController | null>(null)
  const statusRef = useRef<Status>('idle')
  statusRef.current = status

  const abortRunning = useCallback(() => {
    controller.current?.abort()
    controller.current = null
  }, [])

  // Each opening (and a new category while open) starts from an empty form.
  useEffect(() => {
    if (!open) return
    abortRunning()
    setDescription('')
    setLanguage('en')
    setChosenCategory(category || 'development')
    setStatus('idle')
    setGenerated('')
    accumulator.current = ''
    setGenerationId(null)
    setErrorText(null)
  }, [open, category, abortRunning])

  // Closing the dialog or leaving the page ends a running generation.
  useEffect(() => {
    if (!open) abortRunning()
  }, [open, abortRunning])
  useEffect(() => abortRunning, [abortRunning])

  useEffect(() => {
    if (!copied) return
    const timer = setTimeout(() => setCopied(false), COPIED_MS)
    return () => clearTimeout(timer)
  }, [copied])

  const stop = () => {
    if (statusRef.current === 'generating' && controller.current) {
      abortRunning()
      setStatus('idle')
      setGenerated('')
      accumulator.current = ''
      return
    }
    onClose()
  }

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && open && statusRef.current !== 'generating') onClose()
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [open, onClose])

  const generate = async () => {
    const { isAuthenticated: signedIn, accessToken } = useAppStore.getState()
    if (!signedIn || !accessToken) {
      showToast(t('aiGenerate.loginRequiredToast'), 'warning')
      return
    }
    const trimmed = description.trim()
    if (trimmed.length < MIN_DESCRIPTION) {
      setErrorText(t('aiGenerate.describeTooShort'))
      return
    }
    controller.current?.abort()
    const run = new AbortController()
    controller.current = run
    const current = () => controller.current === run
    let finished = false
    setStatus('generating')
    statusRef.current = 'generating'
    setErrorText(null)
    setGenerated('')
    accumulator.current = ''

    const onEvent = (event: AiStreamEvent) => {
      if (!current()) return
      switch (event.type) {
        case 'start':
          setGenerationId(generationIdOf(event.generation_id))
          break
        case 'content': {
          const piece = event.text
          if (!piece) break
          accumulator.current += piece
          setGenerated(accumulator.current)
          break
        }
        case 'done':
          finished = true
          setStatus('done')
          statusRef.current = 'done'
          if (event.usage && typeof event.usage === 'object' && 'daily_remaining' in event.usage) {
            setRemaining((event.usage.daily_remaining as number | null) ?? null)
          }
          break
        case 'error':
          finished = true
          setStatus('error')
          statusRef.current = 'error'
          setErrorText(typeof event.message === 'string' && event.message ? event.message : t('aiGenerate.generationFailed'))
          break
      }
    }

    try {
      await generateSkill(accessToken, { description: trimmed, category: chosenCategory, context: { tool: 'claude', language } }, onEvent, run.signal)
      // A stream that ended without its last event: keep what came, or say it failed.
      if (current() && !finished) {
        if (accumulator.current) {
          setStatus('done')
        } else {
          setStatus('error')
          setErrorText(t('aiGenerate.generationFailed'))
        }
      }
    } catch (e) {
      if (!current()) return
      if (isAbort(e)) {
        setStatus('idle')
        setGenerated('')
        accumulator.current = ''
      } else if (!finished) {
        // A connection that breaks after "done" does not undo a finished generation.
        setStatus('error')
        setErrorText(e instanceof Error && e.message ? e.message : t('aiGenerate.generationFailed'))
      }
    } finally {
      if (current()) controller.current = null
    }
  }

  const apply = () => {
    if (!generated || !generationId) return
    onApply(generated, generationId)
    onClose()
  }

  const copy = async () => {
    if (!generated) return
    try {
      await navigator.clipboard.writeText(generated)
      setCopied(true)
    } catch {
      // the button keeps "Copy"
    }
  }

  const installLocally = async () => {
    const { selectedToolIds: toolIds, installTarget, projectPath } = useAppStore.getState()
    if (!generated || toolIds.length === 0) {
      showToast(t('aiGenerate.selectToolWarning'), 'warning')
      return
    }
    setInstalling(true)
    const name = installNameFor(generated, description)
    try {
      if (installTarget === 'project' && projectPath) {
        for (const toolId of toolIds) {
          await invoke('install_skill_to_project', { skillContent: generated, skillName: name, projectPath, toolId })
        }
        showToast(t('aiGenerate.installedToProject', { name }), 'success')
      } else {
        await installSkill(generated, name, toolIds)
        showToast(t('aiGenerate.installedToTools', { name, count: toolIds.length }), 'success')
      }
      useAppStore.getState().setTools(await detectTools())
      onClose()
    } catch (e) {
      console.error('Install failed:', e)
      showToast(e instanceof Error && e.message ? e.message : t('aiGenerate.installFailed'), 'error')
    } finally {
      setInstalling(false)
    }
  }

  if (!open) return null

  const tooShort = description.trim().length < MIN_DESCRIPTION
  const preview = (
    <div className="max-h-[300px] min-h-[150px] overflow-auto p-4" style={{ background: 'var(--secondary)' }} data-color-mode={theme} data-testid="generate-preview" tabIndex={0} role="region" aria-label={t('aiGenerate.title')}>
      <SafeMarkdown>{generated || t('aiGenerate.waiting')}</SafeMarkdown>
    </div>
  )

  return (
    <Backdrop className="flex items-center justify-center bg-black/60 backdrop-blur-sm">
      <div ref={panel} role="dialog" aria-modal="true" aria-labelledby="ai-generate-title" className="flex max-h-[85vh] w-[90vw] max-w-3xl flex-col border-2 border-foreground bg-background">
        <div className="flex items-center justify-between border-b border-border p-4">
          <h2 id="ai-generate-title" className="flex items-center gap-2 text-lg font-bold">
            <Sparkles size={18} className="text-blue-600" />
            {t('aiGenerate.title')}
          </h2>
          <button type="button" aria-label={t('common.close')} onClick={stop}>
            <X size={18} />
          </button>
        </div>

        <div className="min-h-0 flex-1 space-y-4 overflow-y-auto p-4">
          {!isAuthenticated && (
            <div className="flex gap-2 border border-yellow-400 bg-yellow-50 p-3 text-sm text-yellow-900 dark:bg-yellow-950 dark:text-yellow-100">
              <CircleAlert size={16} className="mt-0.5 shrink-0" />
              <div>
                <div className="font-semibold">{t('common.loginRequired')}</div>
                <div>{t('aiGenerate.loginRequiredDesc')}</div>
              </div>
            </div>
          )}

          {status === 'idle' && (
            <>
              <label className="block">
                <span className="mb-1 block text-sm font-semibold">{t('aiGenerate.describeLabel')}</span>
                <textarea
                  className={FIELD_CLASS}
                  rows={5}
                  value={description}
                  onChange={(e) => setDescription(e.target.value)}
                  placeholder={t('aiGenerate.describePlaceholder')}
                  disabled={!isAuthenticated}
                  data-testid="generate-description"
                />
                <span className="mt-1 block text-xs text-muted-foreground">{t('aiGenerate.describeHelp')}</span>
              </label>
              <div className="grid grid-cols-2 gap-4">
                <label className="block">
                  <span className="mb-1 block text-sm font-semibold">{t('aiGenerate.outputLanguage')}</span>
                  <Select className={`${FIELD_CLASS} h-10`} value={language} onChange={(e) => setLanguage(e.target.value as 'en' | 'zh')} disabled={!isAuthenticated}>
                    {LANGUAGES.map((l) => (
                      <option key={l.value} value={l.value}>
                        {t(l.key)}
                      </option>
                    ))}
                  </Select>
                </label>
                <label className="block">
                  <span className="mb-1 block text-sm font-semibold">{t('aiGenerate.category')}</span>
                  <Select className={`${FIELD_CLASS} h-10`} value={chosenCategory} onChange={(e) => setChosenCategory(e.target.value)} disabled={!isAuthenticated}>
                    {GENERATE_CATEGORIES.map(([value, key]) => (
                      <option key={value} value={value}>
                        {t(`aiGenerate.categories.${key}`)}
                      </option>
                    ))}
                  </Select>
                </label>
              </div>
            </>
          )}

          {status === 'generating' && (
            <>
              <div className="flex items-center gap-2 text-sm">
                <LoaderCircle size={16} className="animate-spin" />
                {t('aiGenerate.generating')}
              </div>
              {preview}
            </>
          )}

          {status === 'done' && (
            <>
              <div className="flex items-center justify-between gap-2">
                <div className="text-sm">
                  <span className="font-semibold text-green-700 dark:text-green-400">{t('aiGenerate.generationComplete')}</span>
                  {remaining !== null && <span className="ml-2 text-muted-foreground">{t('aiGenerate.remainingToday', { count: remaining })}</span>}
                </div>
                <div className="flex gap-2">
                  <button type="button" className="btn btn-secondary flex items-center gap-1" onClick={() => void copy()}>
                    {copied ? <Check size={14} /> : <Copy size={14} />}
                    {copied ? t('aiGenerate.copied') : t('aiGenerate.copy')}
                  </button>
                  <button type="button" className="btn btn-secondary flex items-center gap-1" onClick={() => void generate()}>
                    <RotateCcw size={14} />
                    {t('aiGenerate.regenerate')}
                  </button>
                </div>
              </div>
              {preview}
              <div className="border-t border-border pt-4">
                <ToolSelector showInstallTarget />
              </div>
            </>
          )}

          {errorText && (
            <div role="alert" className="flex gap-2 border border-red-400 bg-red-50 p-3 text-sm text-red-900 dark:bg-red-950 dark:text-red-100">
              <CircleAlert size={16} className="mt-0.5 shrink-0" />
              <div>
                <div className="font-semibold">{t('common.error')}</div>
                <div data-testid="generate-error">{errorText}</div>
              </div>
            </div>
          )}
        </div>

        <div className="flex items-center justify-between gap-4 border-t border-border p-4">
          <span className="text-xs text-muted-foreground">{t('aiGenerate.quotaHint')}</span>
          <div className="flex gap-2">
            <button type="button" className="btn btn-secondary" onClick={stop}>
              {status === 'generating' ? t('aiGenerate.stop') : t('common.cancel')}
            </button>
            {status === 'idle' && (
              <button type="button" className="btn btn-primary flex items-center gap-2" onClick={() => void generate()} disabled={!isAuthenticated || tooShort}>
                <Sparkles size={16} />
                {t('aiGenerate.generate')}
              </button>
            )}
            {status === 'done' && (
              <>
                <button type="button" className="btn btn-secondary" onClick={apply}>
                  {t('aiGenerate.applyToEditor')}
                </button>
                <button type="button" className="btn btn-primary flex items-center gap-2" onClick={() => void installLocally()} disabled={installing || selectedToolIds.length === 0}>
                  {installing ? <LoaderCircle size={16} className="animate-spin" /> : <Download size={16} />}
                  {installing ? t('aiGenerate.installing') : t('aiGenerate.installLocally')}
                </button>
              </>
            )}
          </div>
        </div>
      </div>
    </Backdrop>
  )
}
