import { useEffect, useId, useRef, useState, type ReactNode, type RefObject } from 'react'
import { ChevronDown, ChevronRight, FilePen, Minus, Plus, X } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { useDialogFocus } from '@core/components/ui/useDialogFocus'
import { useVirtualWindow } from '@core/components/virtualWindow'
import { cn } from '@core/lib/utils'
import { FileChangeBadge } from './badges'
import { splitLines } from './lineDiff'
import { ADDED, computeDiffRows, KEPT, REMOVED, type DiffRows, type RowKind } from './diffRows'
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
    // The comparison is held by its top edge, not centred: expanding a file makes it taller, and
    // the list under the pointer must not move.
    <Backdrop className={cn('flex justify-center bg-black/50 p-4', wide ? 'items-start pt-[5vh]' : 'items-center')}>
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

const TONES = {
  [ADDED]: 'bg-green-50 text-green-800 dark:bg-green-900/20 dark:text-green-300',
  [REMOVED]: 'bg-red-50 text-red-800 dark:bg-red-900/20 dark:text-red-300',
  [KEPT]: '',
}
const MARKERS = { [ADDED]: '+ ', [REMOVED]: '- ', [KEPT]: '  ' }

// One line's row, about this tall until drawn rows are measured.
const LINE_PITCH = 16

interface Drawn extends DiffRows {
  oldLines: string[]
  newLines: string[]
}

// The change's rows come from the diff worker; until they do, the file shows that it is loading,
// and if the worker fails, that it could not be compared.
function useDiffRows(change: FileChange): Drawn | 'failed' | null {
  const [drawn, setDrawn] = useState<Drawn | 'failed' | null>(null)
  useEffect(() => {
    const stop = new AbortController()
    setDrawn(null)
    const { status, oldContent, newContent } = change
    computeDiffRows({ status, oldText: oldContent, newText: newContent }, stop.signal).then(
      (rows) => setDrawn({ ...rows, oldLines: splitLines(oldContent ?? ''), newLines: splitLines(newContent ?? '') }),
      (e: unknown) => {
        if (stop.signal.aborted) return
        console.error('[MySkills] Failed to compare the file:', e)
        setDrawn('failed')
      },
    )
    return () => stop.abort()
  }, [change])
  return drawn
}

function ChangeLines({ change, scroller }: { change: FileChange; scroller: RefObject<HTMLElement | null> }) {
  const { t } = useTranslation()
  const rowsOrFailure = useDiffRows(change)
  const drawn = rowsOrFailure === 'failed' ? null : rowsOrFailure
  const count = drawn?.kinds.length ?? 0
  const view = useVirtualWindow<HTMLTableSectionElement>({ count, pitch: LINE_PITCH, scroller })
  const rows = []
  if (drawn) {
    for (let row = view.start; row < view.end; row++) {
      const kind = drawn.kinds[row] as RowKind
      const text = (kind === ADDED ? drawn.newLines : drawn.oldLines)[drawn.index[row]]
      rows.push(
        <tr key={row} className={TONES[kind]}>
          <td className="select-none border-r border-border-light px-2 text-right align-top text-muted-foreground">{row + 1}</td>
          <td className="whitespace-pre px-2">
            {MARKERS[kind]}
            {text}
          </td>
        </tr>,
      )
    }
  }
  const spacer = (height: number) =>
    height > 0 && (
      <tr data-virtual-spacer aria-hidden>
        <td colSpan={2} style={{ height, padding: 0 }} />
      </tr>
    )
  return (
    <div className="overflow-x-auto border-t border-border-light font-mono text-xs" data-testid="change-lines">
      {rowsOrFailure === null && <p className="px-3 py-1 font-sans text-muted-foreground">{t('common.loading')}</p>}
      {rowsOrFailure === 'failed' && <p className="px-3 py-1 font-sans text-red-700 dark:text-red-400">{t('mySkills.diff.failed')}</p>}
      {drawn?.tooLarge && <p className="px-3 py-1 font-sans text-muted-foreground">{t('mySkills.diff.tooLarge')}</p>}
      <table className="min-w-full border-collapse">
        <tbody ref={view.ref}>
          {spacer(view.padTop)}
          {rows}
          {spacer(view.padBottom)}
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
  const scroller = useRef<HTMLDivElement>(null)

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
      <div ref={scroller} className="min-h-0 flex-1 overflow-y-auto">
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
                  {open && (change.oldContent != null || change.newContent != null) && <ChangeLines change={change} scroller={scroller} />}
                </li>
              )
            })}
          </ul>
        )}
      </div>
    </VersionDialogFrame>
  )
}
