import { useEffect, useRef, useState } from 'react'
import { ArrowLeftRight, Clock, Download, GitCommitHorizontal, RotateCcw } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { cn } from '@core/lib/utils'
import { VersionSourceBadge } from './badges'
import { formatFileSize, formatVersionDate } from './lineDiff'
import { VersionDialogFrame, VersionDiffDialog } from './VersionDiffDialog'
import { getSkillHistory, pullSkill, type HistoryReply, type SyncFile } from './syncClient'

export interface VersionHistoryDialogProps {
  skillId: string
  skillName: string
  currentVersion: number
  onClose: () => void
  onRollback?: (version: number) => void
}

const iconButton = 'p-1.5 text-muted-foreground hover:bg-secondary hover:text-foreground disabled:opacity-40'

export function VersionHistoryDialog({ skillId, skillName, currentVersion, onClose, onRollback }: VersionHistoryDialogProps) {
  const { t } = useTranslation()
  const [history, setHistory] = useState<HistoryReply | null>(null)
  const [loading, setLoading] = useState(true)
  const [error, setError] = useState<string | null>(null)
  const [pair, setPair] = useState<{ from: number; to: number } | null>(null)
  const [fetching, setFetching] = useState<number | null>(null)
  const [shownFiles, setShownFiles] = useState<{ version: number; files: SyncFile[] } | null>(null)
  const open = useRef(true)

  useEffect(() => {
    open.current = true
    getSkillHistory(skillId, { limit: 50 }).then(
      (reply) => open.current && setHistory(reply),
      (e: unknown) => open.current && setError(e instanceof Error ? e.message : String(e)),
    ).finally(() => open.current && setLoading(false))
    return () => {
      open.current = false
    }
  }, [skillId])

  const viewFiles = async (version: number) => {
    setFetching(version)
    try {
      const reply = await pullSkill(skillId, version)
      if (open.current) setShownFiles({ version, files: reply.files ?? [] })
    } catch (e) {
      if (open.current) setError((e instanceof Error && e.message) || 'Failed to load version')
    } finally {
      if (open.current) setFetching(null)
    }
  }

  if (pair && history) {
    return <VersionDiffDialog skillId={skillId} versions={history.versions} initialFrom={pair.from} initialTo={pair.to} onClose={() => setPair(null)} />
  }

  const versions = history?.versions ?? []
  return (
    <VersionDialogFrame title={t('mySkills.history.title')} subtitle={skillName} onClose={onClose} testId="version-history">
      {history && (
        <p className="bg-secondary px-5 py-2 text-xs" data-testid="history-count">
          {t('mySkills.history.totalVersions', { count: history.total_versions })}
          {' · '}
          {t('mySkills.history.currentVersion', { version: currentVersion })}
        </p>
      )}
      <div className="min-h-0 flex-1 overflow-y-auto px-5 py-3">
        {loading && <p className="text-sm text-muted-foreground">{t('common.loading')}</p>}
        {error && <p className="text-sm text-red-700 dark:text-red-400">{error}</p>}
        {history && versions.length === 0 && <p className="text-sm text-muted-foreground">{t('mySkills.history.noVersions')}</p>}
        {shownFiles && (
          <section className="mb-3 border border-border-light p-3 text-xs" data-testid="version-files" aria-label={t('mySkills.history.filesAtVersion', { version: shownFiles.version })}>
            <h3 className="mb-1 font-semibold">{t('mySkills.history.filesAtVersion', { version: shownFiles.version })}</h3>
            <ul className="font-mono">
              {shownFiles.files.map((f) => (
                <li key={f.filepath} className="flex justify-between gap-4">
                  <span className="truncate">{f.filepath}</span>
                  <span className="shrink-0 text-muted-foreground">{formatFileSize(f.file_size ?? 0)}</span>
                </li>
              ))}
            </ul>
          </section>
        )}
        {history && (
          <ol>
            {versions.map((v, index) => {
              const current = v.version === currentVersion
              return (
                <li key={v.id} className={cn('flex gap-3 px-2 py-2 hover:bg-secondary/80', current && 'bg-secondary/50')} data-testid="history-entry" data-version={v.version}>
                  <div className="flex flex-col items-center pt-1" aria-hidden>
                    <span className={cn('h-3 w-3 rounded-full border-2', current ? 'border-foreground bg-foreground' : 'border-muted-foreground')} />
                    {index < versions.length - 1 && <span className="mt-1 min-h-6 w-0.5 flex-1 bg-border" />}
                  </div>
                  <div className="min-w-0 flex-1">
                    <div className="flex flex-wrap items-center gap-2">
                      <span className="font-bold">v{v.version}</span>
                      {current && <span className="bg-foreground px-1.5 py-0.5 text-xs text-background">{t('mySkills.history.current')}</span>}
                      <VersionSourceBadge source={v.source} />
                    </div>
                    {v.change_summary && <p className="text-sm">{v.change_summary}</p>}
                    <p className="flex flex-wrap items-center gap-3 text-xs text-muted-foreground">
                      <span className="flex items-center gap-1">
                        <Clock className="h-3 w-3" aria-hidden />
                        {formatVersionDate(v.created_at)}
                      </span>
                      <span>
                        {t('mySkills.history.files', { count: v.file_count })}
                      </span>
                      <span>{formatFileSize(v.total_size)}</span>
                      {v.git_commit_oid && (
                        <span className="flex items-center gap-1">
                          <GitCommitHorizontal className="h-3 w-3" aria-hidden />
                          <span className="font-mono">{v.git_commit_oid.slice(0, 7)}</span>
                        </span>
                      )}
                    </p>
                  </div>
                  <div className="flex shrink-0 items-start gap-1">
                    <button
                      type="button"
                      className={iconButton}
                      title={t('mySkills.history.compare')}
                      aria-label={t('mySkills.history.compare')}
                      onClick={() => setPair({ from: v.version <= 1 ? 1 : v.version - 1, to: v.version })}
                    >
                      <ArrowLeftRight className="h-4 w-4" aria-hidden />
                    </button>
                    <button
                      type="button"
                      className={iconButton}
                      title={t('mySkills.history.viewFiles')}
                      aria-label={t('mySkills.history.viewFiles')}
                      disabled={fetching === v.version}
                      onClick={() => void viewFiles(v.version)}
                    >
                      <Download className="h-4 w-4" aria-hidden />
                    </button>
                    {!current && onRollback && (
                      <button
                        type="button"
                        className={iconButton}
                        title={t('mySkills.history.rollback')}
                        aria-label={t('mySkills.history.rollback')}
                        onClick={() => onRollback(v.version)}
                      >
                        <RotateCcw className="h-4 w-4" aria-hidden />
                      </button>
                    )}
                  </div>
                </li>
              )
            })}
          </ol>
        )}
      </div>
    </VersionDialogFrame>
  )
}
