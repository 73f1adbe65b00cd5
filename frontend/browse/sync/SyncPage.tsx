import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react'
import {
  ArrowLeftRight,
  ArrowRight,
  Check,
  Eye,
  LoaderCircle,
  RefreshCw,
  Square,
  SquareCheckBig,
  TriangleAlert,
  X,
} from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { detectTools, getInstalledSkills, installSkill, readSkillContent } from '@core/commands'
import { ToolIcon } from '@core/components/ToolIcon'
import { useDialogFocus } from '@core/components/ui/useDialogFocus'
import { cn } from '@core/lib/utils'
import { useAppStore } from '@core/store'
import type { InstalledSkill, ToolInfo } from '@core/types'
import { compareSkillLists, detectConflicts, detectFolderClashes, sanitizeSkillDirName, type SyncConflict } from './syncLogic'
import { Backdrop } from '@core/components/ui/backdrop'

type Mode = 'copy' | 'compare'

const CONFLICT_LINES = 3

function ToolRow({
  tool,
  chosen,
  role,
  onChoose,
  leading,
}: {
  tool: ToolInfo
  chosen: boolean
  role: 'radio' | 'checkbox'
  onChoose: () => void
  leading?: ReactNode
}) {
  return (
    <button
      type="button"
      role={role}
      aria-checked={chosen}
      data-tool={tool.id}
      onClick={onChoose}
      className={cn(
        'flex w-full items-center gap-3 border-2 px-3 py-2 text-left text-sm transition-colors',
        chosen ? 'border-foreground bg-secondary' : 'border-transparent hover:border-border',
      )}
    >
      {leading}
      <ToolIcon toolId={tool.id} size={24} />
      <span className="min-w-0 flex-1 truncate font-medium">{tool.name}</span>
      <span className="text-xs text-muted-foreground">{tool.skills_count}</span>
    </button>
  )
}

function Tick({ on }: { on: boolean }) {
  return on ? <SquareCheckBig size={16} aria-hidden /> : <Square size={16} aria-hidden />
}

export function SyncPage() {
  const { t } = useTranslation()
  const tools = useAppStore((s) => s.tools)
  const setTools = useAppStore((s) => s.setTools)
  const showToast = useAppStore((s) => s.showToast)

  const [mode, setMode] = useState<Mode>('copy')
  const [sourceToolId, setSourceToolId] = useState('')
  const [sourceSkills, setSourceSkills] = useState<InstalledSkill[]>([])
  const [selectedSkillPaths, setSelectedSkillPaths] = useState<Set<string>>(new Set())
  const [targetToolIds, setTargetToolIds] = useState<string[]>([])
  const [targetSkills, setTargetSkills] = useState<Map<string, InstalledSkill[]>>(new Map())
  const [loadingTargets, setLoadingTargets] = useState(false)
  const [compareToolId, setCompareToolId] = useState('')
  const [compareSkills, setCompareSkills] = useState<InstalledSkill[]>([])
  const [previewOpen, setPreviewOpen] = useState(false)
  const [syncing, setSyncing] = useState(false)

  // Each read remembers the choice it was made for; a late answer for an earlier choice is dropped.
  const sourceRead = useRef(0)
  const targetRead = useRef(0)
  const compareRead = useRef(0)

  const installed = useMemo(() => tools.filter((tool) => tool.installed), [tools])
  const candidates = useMemo(() => installed.filter((tool) => tool.id !== sourceToolId), [installed, sourceToolId])
  const displayName = (id: string) => installed.find((tool) => tool.id === id)?.name ?? id

  const allSkillsChosen = sourceSkills.length > 0 && selectedSkillPaths.size === sourceSkills.length
  const allTargetsChosen = candidates.length > 0 && targetToolIds.length === candidates.length
  const chosenSkills = useMemo(() => sourceSkills.filter((s) => selectedSkillPaths.has(s.path)), [sourceSkills, selectedSkillPaths])

  const conflicts = useMemo(
    () => detectConflicts(sourceSkills, selectedSkillPaths, targetSkills),
    [sourceSkills, selectedSkillPaths, targetSkills],
  )
  const clashes = useMemo(() => detectFolderClashes(chosenSkills), [chosenSkills])

  // Reading the target lists, each time the chosen targets change.
  useEffect(() => {
    const read = ++targetRead.current
    if (targetToolIds.length === 0) {
      setTargetSkills(new Map())
      setLoadingTargets(false)
      return
    }
    setLoadingTargets(true)
    void (async () => {
      const lists = new Map<string, InstalledSkill[]>()
      for (const id of targetToolIds) {
        try {
          lists.set(id, await getInstalledSkills(id))
        } catch (e) {
          console.error(`Failed to load skills for ${id}:`, e)
          lists.set(id, [])
        }
        if (read !== targetRead.current) return
      }
      setTargetSkills(lists)
      setLoadingTargets(false)
    })()
  }, [targetToolIds])

  const chooseSource = (id: string) => {
    const read = ++sourceRead.current
    setSourceToolId(id)
    setSourceSkills([])
    setSelectedSkillPaths(new Set())
    setPreviewOpen(false)
    if (targetToolIds.includes(id)) setTargetToolIds((ids) => ids.filter((x) => x !== id))
    if (compareToolId === id) {
      compareRead.current += 1
      setCompareToolId('')
      setCompareSkills([])
    }
    getInstalledSkills(id).then(
      (skills) => {
        if (read !== sourceRead.current) return
        setSourceSkills(skills)
        setSelectedSkillPaths(new Set(skills.map((s) => s.path)))
      },
      (e) => {
        if (read !== sourceRead.current) return
        console.error('Failed to load skills:', e)
        showToast(t('sync.failedToLoadSkills'), 'error')
      },
    )
  }

  const chooseCompare = (id: string) => {
    const read = ++compareRead.current
    setCompareToolId(id)
    setCompareSkills([])
    getInstalledSkills(id).then(
      (skills) => {
        if (read !== compareRead.current) return
        setCompareSkills(skills)
      },
      (e) => {
        if (read !== compareRead.current) return
        console.error('Failed to load skills:', e)
      },
    )
  }

  const toggleSkill = (path: string) => {
    setSelectedSkillPaths((paths) => {
      const next = new Set(paths)
      if (next.has(path)) next.delete(path)
      else next.add(path)
      return next
    })
    setPreviewOpen(false)
  }

  const toggleAllSkills = () => {
    setSelectedSkillPaths(allSkillsChosen ? new Set() : new Set(sourceSkills.map((s) => s.path)))
  }

  const toggleTarget = (id: string) => {
    setTargetToolIds((ids) => (ids.includes(id) ? ids.filter((x) => x !== id) : [...ids, id]))
    setPreviewOpen(false)
  }

  const toggleAllTargets = () => {
    setTargetToolIds(allTargetsChosen ? [] : candidates.map((tool) => tool.id))
  }

  const canSync = sourceToolId !== '' && targetToolIds.length > 0 && selectedSkillPaths.size > 0

  const runSync = async () => {
    if (!canSync || syncing) return
    setSyncing(true)
    const skills = chosenSkills
    const targets = [...targetToolIds]
    let synced = 0
    let failed = 0
    // Two skills whose names give one folder would overwrite each other: the first one keeps it.
    const writtenBy = new Map<string, string>()
    try {
      for (const skill of skills) {
        const folder = sanitizeSkillDirName(skill.name)
        const first = writtenBy.get(folder)
        if (first !== undefined) {
          console.error(`Failed to sync skill ${skill.name}:`, `its folder ${folder} was already written by ${first}`)
          failed += 1
          continue
        }
        writtenBy.set(folder, skill.name)
        try {
          const content = await readSkillContent(skill.path)
          await installSkill(content, skill.name, targets)
          synced += 1
        } catch (e) {
          console.error(`Failed to sync skill ${skill.name}:`, e)
          failed += 1
        }
      }
      // The copies are made: a failed refresh of the counts is no reason to hide their result.
      try {
        setTools(await detectTools())
      } catch (e) {
        console.error('Failed to refresh tools after sync:', e)
      }
      if (failed > 0) showToast(t('sync.syncPartial', { synced: t('sync.skillCount', { count: synced }), failed }), 'warning')
      else showToast(t('sync.syncSuccess', { count: synced, tools: t('sync.toolCount', { count: targets.length }) }), 'success')
      setPreviewOpen(false)
    } catch (e) {
      console.error('Sync failed:', e)
      showToast(t('sync.syncFailed'), 'error')
    } finally {
      setSyncing(false)
    }
  }

  // A list still being read is empty, so it counts as holding nothing.
  const comparison = compareSkillLists(sourceToolId ? sourceSkills : null, compareToolId ? compareSkills : null)
  const bothChosen = sourceToolId !== '' && compareToolId !== ''

  const modeButton = (value: Mode, label: string, icon: ReactNode) => (
    <button
      type="button"
      aria-pressed={mode === value}
      onClick={() => setMode(value)}
      className={cn(
        'flex items-center gap-2 border-2 border-foreground px-4 py-2 text-sm font-bold uppercase',
        mode === value ? 'bg-foreground text-background' : 'bg-background text-foreground hover:bg-secondary',
      )}
    >
      {icon}
      {label}
    </button>
  )

  return (
    <section className="mx-auto w-full max-w-[72rem] p-6" data-testid="sync-page">
      <header className="mb-6">
        <h1 className="text-3xl font-bold">{t('sync.title').toUpperCase()}</h1>
        <p className="text-sm text-muted-foreground">{t('sync.subtitle')}</p>
      </header>

      <div className="mb-6 flex gap-2">
        {modeButton('copy', t('sync.modeCopy'), <ArrowRight size={16} aria-hidden />)}
        {modeButton('compare', t('sync.modeCompare'), <ArrowLeftRight size={16} aria-hidden />)}
      </div>

      {installed.length < 2 ? (
        <div className="flex flex-col items-center gap-3 py-16 text-center" data-testid="need-two-tools">
          <RefreshCw size={32} className="text-muted-foreground" aria-hidden />
          <p className="font-medium">{t('sync.needTwoTools')}</p>
          <p className="text-sm text-muted-foreground">
            {t('sync.currentlyDetected')}: {installed.length > 0 ? installed.map((tool) => tool.name).join(', ') : t('sync.none')}
          </p>
        </div>
      ) : mode === 'copy' ? (
        <>
          <div className="grid grid-cols-1 items-start gap-4 lg:grid-cols-[1fr_auto_1fr]">
            <div className="card p-4" data-testid="source-card">
              <h2 className="swiss-label mb-3">{t('sync.sourceTools')}</h2>
              <div role="radiogroup" aria-label={t('sync.sourceTools')} className="flex flex-col gap-1">
                {installed.map((tool) => (
                  <ToolRow key={tool.id} tool={tool} role="radio" chosen={tool.id === sourceToolId} onChoose={() => chooseSource(tool.id)} />
                ))}
              </div>
              {sourceSkills.length > 0 && (
                <div className="mt-4 border-t border-border pt-3" data-testid="source-skills">
                  <div className="mb-2 flex items-center justify-between text-sm">
                    <span>{t('sync.selectSkills')}:</span>
                    <button type="button" onClick={toggleAllSkills} className="flex items-center gap-1 text-xs font-semibold uppercase">
                      {allSkillsChosen ? <Square size={14} aria-hidden /> : <SquareCheckBig size={14} aria-hidden />}
                      {allSkillsChosen ? t('sync.deselectAll') : t('sync.selectAll')}
                    </button>
                  </div>
                  <ul className="max-h-[15rem] overflow-y-auto">
                    {sourceSkills.map((skill) => {
                      const on = selectedSkillPaths.has(skill.path)
                      return (
                        <li key={skill.path}>
                          <button
                            type="button"
                            role="checkbox"
                            aria-checked={on}
                            onClick={() => toggleSkill(skill.path)}
                            className={cn('flex w-full items-center gap-2 px-2 py-1 text-left text-sm', on && 'bg-secondary')}
                          >
                            <Tick on={on} />
                            <span className="min-w-0 flex-1 truncate">{skill.name}</span>
                          </button>
                        </li>
                      )
                    })}
                  </ul>
                  <p className="mt-2 text-xs text-muted-foreground" data-testid="selected-count">
                    {t('sync.selectedSkillsCount', { count: selectedSkillPaths.size, total: sourceSkills.length })}
                  </p>
                </div>
              )}
            </div>

            <div className="hidden self-center lg:block" aria-hidden>
              <ArrowRight size={40} />
            </div>

            <div className="card p-4" data-testid="target-card">
              <div className="mb-3 flex items-center justify-between">
                <h2 className="swiss-label">{t('sync.targetTools')}</h2>
                <button type="button" onClick={toggleAllTargets} className="flex items-center gap-1 text-xs font-semibold uppercase">
                  {allTargetsChosen ? <Square size={14} aria-hidden /> : <SquareCheckBig size={14} aria-hidden />}
                  {allTargetsChosen ? t('sync.deselectAll') : t('sync.selectAll')}
                </button>
              </div>
              <div role="group" aria-label={t('sync.targetTools')} className="flex flex-col gap-1">
                {candidates.map((tool) => {
                  const on = targetToolIds.includes(tool.id)
                  return (
                    <ToolRow key={tool.id} tool={tool} role="checkbox" chosen={on} onChoose={() => toggleTarget(tool.id)} leading={<Tick on={on} />} />
                  )
                })}
              </div>
              {conflicts.length > 0 && <ConflictBox conflicts={conflicts} displayName={displayName} />}
              {clashes.length > 0 && (
                <div className="mt-4 border-2 border-yellow-500 bg-yellow-500/10 p-3 text-sm" data-testid="folder-clashes">
                  <p className="flex items-center gap-2 font-semibold">
                    <TriangleAlert size={16} className="text-yellow-600" aria-hidden />
                    {t('sync.folderClashes', { count: clashes.length })}
                  </p>
                  {clashes.map((clash) => (
                    <p key={clash.folder} className="mt-1">
                      {clash.skills.map((s) => `"${s.name}"`).join(', ')} {t('sync.shareFolder', { folder: clash.folder })}
                    </p>
                  ))}
                </div>
              )}
            </div>
          </div>

          {canSync && (
            <div className="mt-6 flex flex-wrap justify-end gap-3">
              <button
                type="button"
                disabled={loadingTargets}
                onClick={() => setPreviewOpen(true)}
                className="btn btn-secondary disabled:cursor-not-allowed disabled:opacity-50"
              >
                <Eye size={16} aria-hidden />
                {t('sync.preview')}
              </button>
              <button
                type="button"
                data-testid="sync-button"
                disabled={syncing || loadingTargets}
                onClick={() => void runSync()}
                className="btn btn-primary disabled:cursor-not-allowed disabled:opacity-50"
              >
                {syncing ? <LoaderCircle size={16} className="animate-spin" aria-hidden /> : <RefreshCw size={16} aria-hidden />}
                {syncing ? t('sync.syncing') : t('sync.syncButton', { skills: t('sync.skillsLabel', { count: selectedSkillPaths.size }), tools: t('sync.toolsLabel', { count: targetToolIds.length }) })}
              </button>
            </div>
          )}

          {previewOpen && (
            <PreviewDialog
              skills={chosenSkills}
              source={displayName(sourceToolId)}
              targets={targetToolIds.map(displayName)}
              conflicts={conflicts}
              clashes={clashes}
              displayName={displayName}
              syncing={syncing}
              onClose={() => setPreviewOpen(false)}
              onConfirm={() => void runSync()}
            />
          )}
        </>
      ) : (
        <>
          <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
            <div className="card p-4" data-testid="tool-a-card">
              <h2 className="swiss-label mb-3">{t('sync.toolA')}</h2>
              <div role="radiogroup" aria-label={t('sync.toolA')} className="flex flex-col gap-1">
                {installed.map((tool) => (
                  <ToolRow key={tool.id} tool={tool} role="radio" chosen={tool.id === sourceToolId} onChoose={() => chooseSource(tool.id)} />
                ))}
              </div>
            </div>
            <div className="card p-4" data-testid="tool-b-card">
              <h2 className="swiss-label mb-3">{t('sync.toolB')}</h2>
              <div role="radiogroup" aria-label={t('sync.toolB')} className="flex flex-col gap-1">
                {candidates.map((tool) => (
                  <ToolRow key={tool.id} tool={tool} role="radio" chosen={tool.id === compareToolId} onChoose={() => chooseCompare(tool.id)} />
                ))}
              </div>
              {!sourceToolId && <p className="mt-3 text-sm text-muted-foreground">{t('sync.selectToolAFirst')}</p>}
            </div>
          </div>
          {bothChosen && (
            <div className="mt-6 grid grid-cols-1 gap-4 lg:grid-cols-3">
              <CompareList
                testId="only-in-a"
                heading={`${t('sync.onlyIn', { tool: displayName(sourceToolId) })} (${comparison.onlyInSource.length})`}
                skills={comparison.onlyInSource}
                headingClass="text-green-700 dark:text-green-400"
                rowClass="bg-green-500/10"
              />
              <CompareList testId="in-both" heading={`${t('sync.inBoth')} (${comparison.inBoth.length})`} skills={comparison.inBoth} headingClass="" rowClass="" />
              <CompareList
                testId="only-in-b"
                heading={`${t('sync.onlyIn', { tool: displayName(compareToolId) })} (${comparison.onlyInCompare.length})`}
                skills={comparison.onlyInCompare}
                headingClass="text-blue-700 dark:text-blue-400"
                rowClass="bg-blue-500/10"
              />
            </div>
          )}
        </>
      )}
    </section>
  )
}

function conflictTools(conflict: SyncConflict, displayName: (id: string) => string) {
  return conflict.existsIn.map(displayName).join(', ')
}

function FolderNote({ conflict }: { conflict: SyncConflict }) {
  const { t } = useTranslation()
  if (conflict.folderHolders.length === 0) return null
  return <> · {t('sync.folderHolds', { folder: conflict.folder, names: conflict.folderHolders.map((n) => `"${n}"`).join(', ') })}</>
}

function ConflictBox({ conflicts, displayName }: { conflicts: SyncConflict[]; displayName: (id: string) => string }) {
  const { t } = useTranslation()
  return (
    <div className="mt-4 border-2 border-yellow-500 bg-yellow-500/10 p-3 text-sm" data-testid="conflicts">
      <p className="flex items-center gap-2 font-semibold">
        <TriangleAlert size={16} className="text-yellow-600" aria-hidden />
        {t('sync.conflictsDetected', { count: conflicts.length })}
      </p>
      {conflicts.slice(0, CONFLICT_LINES).map((c) => (
        <p key={c.skill.path} className="mt-1" data-testid="conflict-line">
          "{c.skill.name}" {t('sync.existsIn')} {conflictTools(c, displayName)}
          <FolderNote conflict={c} />
        </p>
      ))}
      {conflicts.length > CONFLICT_LINES && <p className="mt-1">...{t('sync.andMore', { count: conflicts.length - CONFLICT_LINES })}</p>}
    </div>
  )
}

function CompareList({
  testId,
  heading,
  skills,
  headingClass,
  rowClass,
}: {
  testId: string
  heading: string
  skills: InstalledSkill[]
  headingClass: string
  rowClass: string
}) {
  const { t } = useTranslation()
  return (
    <div className="card p-4" data-testid={testId}>
      <h3 className={cn('swiss-label mb-3', headingClass)}>{heading}</h3>
      {skills.length === 0 ? (
        <p className="text-sm text-muted-foreground">{t('sync.noSkills')}</p>
      ) : (
        <ul className="flex max-h-[15rem] flex-col gap-1 overflow-y-auto">
          {skills.map((skill) => (
            <li key={skill.path} className={cn('truncate px-2 py-1 text-sm', rowClass)}>
              {skill.name}
            </li>
          ))}
        </ul>
      )}
    </div>
  )
}

function PreviewDialog({
  skills,
  source,
  targets,
  conflicts,
  clashes,
  displayName,
  syncing,
  onClose,
  onConfirm,
}: {
  skills: InstalledSkill[]
  source: string
  targets: string[]
  conflicts: SyncConflict[]
  clashes: ReturnType<typeof detectFolderClashes>
  displayName: (id: string) => string
  syncing: boolean
  onClose: () => void
  onConfirm: () => void
}) {
  const { t } = useTranslation()
  const panel = useRef<HTMLDivElement>(null)
  useDialogFocus(panel, { onEscape: onClose })
  const byPath = new Map(conflicts.map((c) => [c.skill.path, c]))
  // A skill after the first of a folder clash is not copied; name the one that is.
  const skippedFor = new Map<string, { folder: string; first: string }>()
  for (const clash of clashes) {
    for (const later of clash.skills.slice(1)) skippedFor.set(later.path, { folder: clash.folder, first: clash.skills[0].name })
  }
  return (
    <Backdrop className="flex items-center justify-center bg-black/60">
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby="sync-preview-title"
        className="flex max-h-[80vh] w-[90%] max-w-[42rem] flex-col border-2 border-foreground bg-background"
      >
        <div className="flex items-center justify-between border-b-2 border-foreground p-4">
          <h2 id="sync-preview-title" className="text-lg font-bold">
            {t('sync.previewTitle').toUpperCase()}
          </h2>
          <button type="button" onClick={onClose} aria-label={t('common.close')} className="p-1">
            <X size={18} aria-hidden />
          </button>
        </div>
        <div className="flex-1 overflow-y-auto p-4">
          <p className="mb-3 text-sm">{t('sync.previewDesc', { skills: t('sync.skillCount', { count: skills.length }), source, targets: targets.join(', ') })}</p>
          {conflicts.length > 0 && (
            <p className="mb-3 border-2 border-yellow-500 bg-yellow-500/10 p-2 text-sm">{t('sync.willOverwrite', { count: conflicts.length })}</p>
          )}
          <ul className="flex flex-col gap-2">
            {skills.map((skill) => {
              const conflict = byPath.get(skill.path)
              const skipped = skippedFor.get(skill.path)
              const warn = !!conflict || !!skipped
              return (
                <li
                  key={skill.path}
                  data-testid="preview-row"
                  className={cn('flex gap-3 border-2 p-2 text-sm', warn ? 'border-yellow-500' : 'border-border')}
                >
                  {warn ? (
                    <TriangleAlert size={16} className="mt-0.5 shrink-0 text-yellow-600" aria-hidden />
                  ) : (
                    <Check size={16} className="mt-0.5 shrink-0 text-green-600" aria-hidden />
                  )}
                  <div className="min-w-0">
                    <p className="font-medium">{skill.name}</p>
                    <p className="break-all font-mono text-xs text-muted-foreground">{skill.path}</p>
                    {conflict && (
                      <p className="text-xs">
                        {t('sync.existsIn')}: {conflictTools(conflict, displayName)}
                        <FolderNote conflict={conflict} />
                      </p>
                    )}
                    {skipped && <p className="text-xs">{t('sync.notCopied', skipped)}</p>}
                  </div>
                </li>
              )
            })}
          </ul>
        </div>
        <div className="flex justify-end gap-2 border-t-2 border-foreground p-4">
          <button type="button" onClick={onClose} className="btn btn-secondary">
            {t('common.cancel')}
          </button>
          <button type="button" disabled={syncing} onClick={onConfirm} className="btn btn-primary disabled:cursor-not-allowed disabled:opacity-50">
            {syncing ? <LoaderCircle size={16} className="animate-spin" aria-hidden /> : <Check size={16} aria-hidden />}
            {t('sync.confirmSync')}
          </button>
        </div>
      </div>
    </Backdrop>
  )
}

export default SyncPage
