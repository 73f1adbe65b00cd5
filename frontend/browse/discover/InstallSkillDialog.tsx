// The Discover page's own install dialog for one skill.
import { useId } from 'react'
import { Download, LoaderCircle, X } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { ToolSelector } from '@core/components/ToolSelector'
import { useAppStore } from '@core/store'
import type { CatalogSkill } from '@core/types'
import { ModalFrame } from './ModalFrame'

export interface InstallSkillDialogProps {
  skill: CatalogSkill
  installing: boolean
  onClose: () => void
  onInstall: () => void
}

export function InstallSkillDialog({ skill, installing, onClose, onInstall }: InstallSkillDialogProps) {
  const { t } = useTranslation()
  const titleId = useId()
  const noTools = useAppStore((s) => s.selectedToolIds.length === 0)
  return (
    <ModalFrame labelledBy={titleId} onBackdropClick={onClose} onEscape={onClose} className="flex max-h-[80vh] max-w-lg flex-col">
      <div className="flex items-start justify-between gap-4 border-b-2 border-foreground p-5">
        <div className="min-w-0">
          <h2 id={titleId} className="text-lg font-bold tracking-tight">
            {t('discover.installTitle')}
          </h2>
          <p className="truncate text-sm text-muted-foreground">{skill.name}</p>
        </div>
        <button type="button" onClick={onClose} aria-label={t('common.close')} title={t('common.close')} className="p-1 hover:bg-secondary">
          <X size={20} />
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto p-5">
        <ToolSelector showInstallTarget />
      </div>
      <div className="flex gap-3 border-t-2 border-foreground p-5">
        <button type="button" className="btn btn-secondary flex-1" onClick={onClose}>
          {t('common.cancel')}
        </button>
        <button type="button" className="btn btn-primary flex-1 disabled:cursor-not-allowed disabled:opacity-50" disabled={installing || noTools} onClick={onInstall}>
          {installing ? <LoaderCircle size={16} className="animate-spin" /> : <Download size={16} />}
          {installing ? t('discover.installing') : t('discover.install')}
        </button>
      </div>
    </ModalFrame>
  )
}
