// Installs the selected catalog skills in one run: a floating bar, then a confirmation dialog.
import { useId, useRef, useState } from 'react'
import { Download, LoaderCircle, Square, SquareCheckBig, X } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { smartInstallSkill, smartInstallSkillToProject } from '@core/api/smartInstall'
import { detectTools } from '@core/commands'
import { ToolSelector } from '@core/components/ToolSelector'
import { useAppStore } from '@core/store'
import type { CatalogSkill } from '@core/types'
import { ModalFrame } from './ModalFrame'

export interface BatchInstallDialogProps {
  skills: CatalogSkill[]
  onClose: () => void
}

export interface BatchOutcome {
  installed: string[]
  failed: string[]
  // Files of installed skills left out because they are not text, as "skill/file".
  skipped: string[]
}

// One skill after another; a skill counts as installed only when every chosen tool has it.
export async function installSkills(
  skills: CatalogSkill[],
  toolIds: string[],
  target: { projectPath: string } | null,
): Promise<BatchOutcome> {
  const outcome: BatchOutcome = { installed: [], failed: [], skipped: [] }
  for (const skill of skills) {
    try {
      const result = target
        ? await smartInstallSkillToProject(skill, target.projectPath, toolIds)
        : await smartInstallSkill(skill, toolIds)
      outcome.installed.push(skill.name)
      for (const file of result?.skippedBinaryFiles ?? []) outcome.skipped.push(`${skill.name}/${file}`)
    } catch (e) {
      console.error(`Failed to install ${skill.name}:`, e)
      outcome.failed.push(skill.name)
    }
  }
  return outcome
}

export function BatchInstallDialog({ skills, onClose }: BatchInstallDialogProps) {
  const { t } = useTranslation()
  const titleId = useId()
  const selectedSkillIds = useAppStore((s) => s.selectedSkillIds)
  const noTools = useAppStore((s) => s.selectedToolIds.length === 0)
  const [installing, setInstalling] = useState(false)
  const [confirmOpen, setConfirmOpen] = useState(false)
  const runningRef = useRef(false)

  const selectedCount = selectedSkillIds.length
  if (selectedCount === 0) return null
  const allSelected = skills.length > 0 && selectedCount === skills.length
  const toInstall = skills.filter((skill) => selectedSkillIds.includes(skill.id))

  const toggleAll = () => {
    const store = useAppStore.getState()
    if (allSelected) store.clearSkillSelection()
    else store.selectAllSkills(skills.map((skill) => skill.id))
  }

  const cancel = () => {
    useAppStore.getState().clearSkillSelection()
    onClose()
  }

  const run = async () => {
    const store = useAppStore.getState()
    if (runningRef.current || store.selectedToolIds.length === 0) return
    const { selectedToolIds, installTarget, projectPath } = store
    if (installTarget === 'project' && !projectPath) {
      store.showToast(t('batch.selectProjectFirst'), 'warning')
      return
    }
    const chosen = skills.filter((skill) => store.selectedSkillIds.includes(skill.id))
    if (chosen.length === 0) {
      store.showToast(t('batch.noSkillsSelected'), 'warning')
      return
    }
    runningRef.current = true
    setInstalling(true)
    const outcome = await installSkills(chosen, selectedToolIds, installTarget === 'project' && projectPath ? { projectPath } : null)
    try {
      useAppStore.getState().setTools(await detectTools())
    } catch (e) {
      console.error('Failed to refresh tools:', e)
    }
    const parts =
      outcome.failed.length === 0
        ? [t('batch.installSuccess', { count: outcome.installed.length })]
        : [t('batch.installPartial', { success: outcome.installed.length, fail: outcome.failed.length }), t('batch.failedNames', { names: outcome.failed.join(', ') })]
    if (outcome.skipped.length > 0) parts.push(t('batch.skippedFiles', { files: outcome.skipped.join(', ') }))
    const clean = outcome.failed.length === 0 && outcome.skipped.length === 0
    useAppStore.getState().showToast(parts.join(' · '), clean ? 'success' : 'warning')
    runningRef.current = false
    setInstalling(false)
    setConfirmOpen(false)
    useAppStore.getState().clearSkillSelection()
    onClose()
  }

  return (
    <>
      <div
        data-testid="batch-bar"
        className="fixed bottom-6 left-1/2 z-40 flex -translate-x-1/2 items-center gap-3 bg-foreground px-4 py-3 text-background shadow-2xl"
      >
        <button
          type="button"
          onClick={toggleAll}
          title={allSelected ? t('batch.deselectAll') : t('batch.selectAll')}
          aria-label={allSelected ? t('batch.deselectAll') : t('batch.selectAll')}
          className="p-1 opacity-80 hover:opacity-100"
        >
          {allSelected ? <SquareCheckBig size={18} data-testid="all-selected" /> : <Square size={18} />}
        </button>
        <span className="text-sm font-semibold uppercase tracking-wider">{t('batch.selected', { count: selectedCount })}</span>
        <span className="h-5 w-px bg-background/40" aria-hidden="true" />
        <button
          type="button"
          disabled={installing}
          onClick={() => setConfirmOpen(true)}
          className="flex items-center gap-2 border-2 border-background px-3 py-1.5 text-xs font-semibold uppercase tracking-wider hover:bg-background hover:text-foreground disabled:cursor-not-allowed disabled:opacity-60"
        >
          {installing ? <LoaderCircle size={16} className="animate-spin" /> : <Download size={16} />}
          {installing ? t('batch.installing') : t('batch.installAll')}
        </button>
        <button type="button" onClick={cancel} title={t('common.cancel')} aria-label={t('common.cancel')} className="p-1 opacity-80 hover:opacity-100">
          <X size={18} />
        </button>
      </div>

      {confirmOpen && (
        <ModalFrame
          labelledBy={titleId}
          onBackdropClick={() => setConfirmOpen(false)}
          onEscape={() => setConfirmOpen(false)}
          className="flex max-h-[80vh] max-w-md flex-col"
        >
          <div className="flex items-start justify-between gap-4 border-b-2 border-foreground p-5">
            <div>
              <h2 id={titleId} className="text-lg font-bold tracking-tight">
                {t('batch.title')}
              </h2>
              <p className="text-sm text-muted-foreground">{t('batch.selected', { count: selectedCount })}</p>
            </div>
            <button type="button" onClick={() => setConfirmOpen(false)} title={t('common.close')} aria-label={t('common.close')} className="p-1 hover:bg-secondary">
              <X size={20} />
            </button>
          </div>
          <div className="min-h-0 flex-1 space-y-5 overflow-y-auto p-5">
            <div>
              <div className="swiss-label mb-2">{t('batch.skillsToInstall')}</div>
              <ul className="flex max-h-24 flex-wrap gap-2 overflow-y-auto" data-testid="batch-chips">
                {toInstall.map((skill) => (
                  <li key={skill.id} className="bg-secondary px-2 py-1 text-xs">
                    {skill.name}
                  </li>
                ))}
              </ul>
            </div>
            <ToolSelector showInstallTarget />
          </div>
          <div className="flex gap-3 border-t-2 border-foreground p-5">
            <button type="button" className="btn btn-secondary flex-1" onClick={() => setConfirmOpen(false)}>
              {t('common.cancel')}
            </button>
            <button
              type="button"
              className="btn btn-primary flex-1 disabled:cursor-not-allowed disabled:opacity-50"
              disabled={installing || noTools}
              onClick={() => void run()}
            >
              {installing ? t('batch.installing') : t('batch.installCount', { count: selectedCount })}
            </button>
          </div>
        </ModalFrame>
      )}
    </>
  )
}

export default BatchInstallDialog
