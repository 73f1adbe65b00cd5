import { useEffect, useId, useMemo, useRef, useState, type ReactNode } from 'react'
import { ChevronDown, ChevronRight, FilePen, Minus, Plus, X } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { useDialogFocus } from '@core/components/ui/useDialogFocus'
import { cn } from '@core/lib/utils'
import { FileChangeBadge } from './badges'
import { lineDiff, lineDiffTooLarge, splitLines, type LineDiffEntry } from './lineDiff'
import { getSkillDiff, type FileChange, type SkillVersion, type VersionDiff } from './syncClient'
import { Backdrop } from '@core/components/ui/backdrop'

/** Backdrop and box shared by the version dialogs; only the close button closes them. */
export function VersionDialogFrame({
  title,
  subtitle,
  wide,
  onClose,
  testId,
  children,
}: {
  title: string
  subtitle?: string
  wide?: boolean
  onClose: () => void
  testId: string
  children: ReactNode
}) {
  const { t } = useTranslation()
  const titleId = useId()
  const panel = useRef<HTMLDivElement>(null)
  useDialogFocus(panel)
  return (
    <Backdrop className="flex items-center justify-center bg-black/50 p-4">
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        data-testid={testId}
        className={cn('flex w-full flex-col border-2 border-foreground bg-background', wide ? 'max-h-[90vh] max-w-[56rem]' : 'max-h-[85vh] max-w-[42rem]')}
      >
        <div className="flex items-start justify-between gap-4 border-b border-border-light px-5 py-3">
          <div className="min-w-0">
            <h2 id={titleId} className="text-sm font-bold uppercase tracking-wide">
              {title}
            </h2>
            {subtitle !== undefined && <p className="truncate text-sm text-muted-foreground">{subtitle}</p>}
          </div>
          <button type="button" onClick={onClose} aria-label={t('common.close')} className="p-1 hover:bg-secondary">
            <X className="h-4 w-4" aria-hidden />
          </button>
        </div>
        {children}
      </div>
    </Backdrop>
  )
}

interface Row {
  marker: string
  text: string
  tone: 'green' | 'red' | 'plain'
}

const TONES = {
  green: 'bg-green-50 text-green-800 dark:bg-green-900/20 dark:text-green-300',
  red: 'bg-red-50 text-red-800 dark:bg-red-900/20 dark:text-red-300',
  plain: '',
}

function rowsOf(change: FileChange): { rows: Row[]; tooLarge: boolean } {
  const { status, oldContent, newContent } = change
  if (status === 'added' && newContent) return { rows: splitLines(newContent).map((text) => ({ marker: '+ ', text, tone: 'green' })), tooLarge: false }
  if (status === 'deleted' && oldContent) return { rows: splitLines(oldContent).map((text) => ({ marker: '- ', text, tone: 'red' })), tooLarge: false }
  if (status === 'modified' && oldContent && newContent) {
    const entry = (e: LineDiffEntry): Row =>
      e.type === 'added' ? { marker: '+ ', text: e.line, tone: 'green' } : e.type === 'removed' ? { marker: '- ', text: e.line, tone: 'red' } : { marker: '  ', text: e.line, tone: 'plain' }
    return { rows: lineDiff(oldContent, newContent).map(entry), tooLarge: lineDiffTooLarge(oldContent, newContent) }
  }
  return { rows: [], tooLarge: false }
}

function ChangeLines({ change }: { change: FileChange }) {
  const { t } = useTranslation()
  const { rows, tooLarge } = useMemo(() => rowsOf(change), [change])
  return (
    <div className="overflow-x-auto border-t border-border-light font-mono text-xs" data-testid="change-lines">
      {tooLarge && <p className="px-3 py-1 font-sans text-muted-foreground">{t('mySkills.diff.tooLarge')}</p>}
      <table className="min-w-full border-collapse">
        <tbody>
          {rows.map((row, i) => (
            <tr key={i} className={TONES[row.tone]}>
              <td className="select-none border-r border-border-light px-2 text-right align-top text-muted-foreground">{i + 1}</td>
              <td className="whitespace-pre px-2">
                {row.marker}
                {row.text}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  )
}

export interface VersionDiffDialogProps {
  skillId: string
  versions: SkillVersion[]
  initialFrom?: number
  initialTo?: number
  onClose: () => void
}

export function VersionDiffDialog({ skillId, versions, initialFrom, initialTo, onClose }: VersionDiffDialogProps) {
  const { t } = useTranslation()
  const [from, setFrom] = useState(() => initialFrom ?? (versions.length >= 2 ? versions[1].version : 1))
  const [to, setTo] = useState(() => initialTo ?? versions[0]?.version ?? 1)
  const [diff, setDiff] = useState<VersionDiff | null>(null)
  const [loading, setLoading] = useState(false)
  const [error, setError] = useState<string | null>(null)
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set())

  useEffect(() => {
    if (from === to) {
      setLoading(false)
      return
    }
    // Only the pair chosen last may fill the view: a reply for an earlier pair, or one
    // that arrives after the dialog closed, is dropped.
    let current = true
    setLoading(true)
    setError(null)
    getSkillDiff(skillId, from, to, true).then(
      (reply) => {
        if (!current) return
        setDiff(reply)
        setLoading(false)
      },
      (e: unknown) => {
        if (!current) return
        setError(e instanceof Error ? e.message : String(e))
        setLoading(false)
      },
    )
    return () => {
      current = false
    }
  }, [skillId, from, to])

  const toggle = (path: string) =>
    setExpanded((prev) => {
      const next = new Set(prev)
      if (!next.delete(path)) next.add(path)
      return next
    })

  const option = (v: SkillVersion) => (
    <option key={v.id} value={v.version}>
      {`v${v.version} - ${v.change_summary || t('mySkills.diff.noSummary')}`}
    </option>
  )

  return (
    <VersionDialogFrame title={t('mySkills.diff.title')} wide onClose={onClose} testId="version-diff">
      <div className="flex flex-wrap items-center gap-2 border-b border-border-light px-5 py-3 text-sm">
        <label className="flex items-center gap-2">
          <span className="text-xs font-semibold uppercase">{t('mySkills.diff.from')}</span>
          <select className="border border-border bg-background px-2 py-1" value={from} onChange={(e) => setFrom(Number(e.target.value))} data-testid="diff-from">
            {versions.map(option)}
          </select>
        </label>
        <span aria-hidden>→</span>
        <label className="flex items-center gap-2">
          <span className="text-xs font-semibold uppercase">{t('mySkills.diff.to')}</span>
          <select className="border border-border bg-background px-2 py-1" value={to} onChange={(e) => setTo(Number(e.target.value))} data-testid="diff-to">
            {versions.map(option)}
          </select>
        </label>
      </div>
      {diff && (
        <div className="flex gap-4 bg-secondary px-5 py-2 text-xs" data-testid="diff-summary">
          <span className="flex items-center gap-1 text-green-700 dark:text-green-400">
            <Plus className="h-3 w-3" aria-hidden />
            {diff.summary.added} {t('mySkills.diff.added')}
          </span>
          <span className="flex items-center gap-1 text-yellow-700 dark:text-yellow-400">
            <FilePen className="h-3 w-3" aria-hidden />
            {diff.summary.modified} {t('mySkills.diff.modified')}
          </span>
          <span className="flex items-center gap-1 text-red-700 dark:text-red-400">
            <Minus className="h-3 w-3" aria-hidden />
            {diff.summary.deleted} {t('mySkills.diff.deleted')}
          </span>
        </div>
      )}
      <div className="min-h-0 flex-1 overflow-y-auto">
        {loading && <p className="px-5 py-3 text-sm text-muted-foreground">{t('common.loading')}</p>}
        {error && <p className="px-5 py-3 text-sm text-red-700 dark:text-red-400">{error}</p>}
        {from === to && <p className="px-5 py-3 text-sm text-muted-foreground">{t('mySkills.diff.sameVersion')}</p>}
        {diff && diff.changes.length === 0 && <p className="px-5 py-3 text-sm text-muted-foreground">{t('mySkills.diff.noChanges')}</p>}
        {diff && (
          <ul>
            {diff.changes.map((change) => {
              const open = expanded.has(change.filepath)
              return (
                <li key={change.filepath} className="border-b border-border-light" data-testid="diff-change">
                  <button type="button" aria-expanded={open} className="flex w-full items-center gap-2 px-5 py-2 text-left text-sm hover:bg-secondary/50" onClick={() => toggle(change.filepath)}>
                    {open ? <ChevronDown className="h-4 w-4 shrink-0" aria-hidden /> : <ChevronRight className="h-4 w-4 shrink-0" aria-hidden />}
                    <FileChangeBadge status={change.status} />
                    <span className="font-mono">{change.filepath}</span>
                  </button>
                  {open && (change.oldContent != null || change.newContent != null) && <ChangeLines change={change} />}
                </li>
              )
            })}
          </ul>
        )}
      </div>
    </VersionDialogFrame>
  )
}
