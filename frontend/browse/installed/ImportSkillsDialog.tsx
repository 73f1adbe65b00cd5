// Copies chosen personal skills of one category into the matching folder of a saved project.
// Nothing is overwritten: a skill already in the project is refused by the copy and listed as failed.
import { useEffect, useRef, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { Download, LoaderCircle, X } from 'lucide-react'
import { invoke } from '@core/bridge'
import { TickBox } from '@core/components/ui/tickbox'
import { useDialogFocus } from '@core/components/ui/useDialogFocus'
import { cn } from '@core/lib/utils'
import type { InstalledSkill } from '@core/types'
import { VirtualRows } from '@core/components/virtualWindow'
import { Backdrop } from '@core/components/ui/backdrop'

export interface ImportSkillsDialogProps {
  sourcePath: string
  destPath: string
  toolName: string
  onClose: () => void
  onImported: () => void
}

const ROW_HEIGHT = 64

export function ImportSkillsDialog({ sourcePath, destPath, toolName, onClose, onImported }: ImportSkillsDialogProps) {
  const { t } = useTranslation()
  const [skills, setSkills] = useState<InstalledSkill[]>([])
  const [loading, setLoading] = useState(true)
  const [selection, setSelection] = useState<string[]>([])
  const [importing, setImporting] = useState(false)
  const [done, setDone] = useState(0)
  const [error, setError] = useState<string | null>(null)
  const mounted = useRef(true)
  const panel = useRef<HTMLDivElement>(null)
  useDialogFocus(panel)

  useEffect(() => {
    mounted.current = true
    return () => {
      mounted.current = false
    }
  }, [])

  useEffect(() => {
    let current = true
    setLoading(true)
    invoke<InstalledSkill[]>('list_skills_in_dir', { dirPath: sourcePath })
      .then(
        (list) => {
          if (!current) return
          setSkills(Array.isArray(list) ? list : [])
          setError(null)
        },
        (e) => {
          console.error('Failed to load skills:', e)
          if (current) setError(t('importSkills.failedToLoad'))
        },
      )
      .finally(() => {
        if (current) setLoading(false)
      })
    return () => {
      current = false
    }
  }, [sourcePath, t])

  const toggle = (path: string) =>
    setSelection((prev) => (prev.includes(path) ? prev.filter((p) => p !== path) : [...prev, path]))

  const allSelected = skills.length > 0 && selection.length === skills.length
  const toggleAll = () => setSelection(allSelected ? [] : skills.map((s) => s.path))

  const runImport = async () => {
    const chosen = [...selection]
    if (chosen.length === 0 || importing) return
    setImporting(true)
    setDone(0)
    setError(null)
    let copied = 0
    const failures: string[] = []
    for (const path of chosen) {
      try {
        await invoke('copy_skill', { sourcePath: path, destDir: destPath })
        copied += 1
        if (mounted.current) setDone(copied)
      } catch (e) {
        const name = skills.find((s) => s.path === path)?.name
        failures.push(`${name ? name : path}: ${String(e)}`)
      }
    }
    if (mounted.current) setImporting(false)
    if (copied > 0) onImported()
    if (!mounted.current) return
    if (failures.length > 0) setError(`${t('importSkills.someImportsFailed')}\n${failures.join('\n')}`)
    else onClose()
  }

  const buttonText = importing ? (
    <>
      <LoaderCircle size={16} className="animate-spin" aria-hidden />
      {t('importSkills.importing', { done, total: selection.length })}
    </>
  ) : (
    <>
      <Download size={16} aria-hidden />
      {selection.length > 0 ? t('importSkills.importWithCount', { count: selection.length }) : t('importSkills.import')}
    </>
  )

  return (
    <Backdrop className="flex items-center justify-center bg-black/50" onClick={onClose} data-testid="import-backdrop">
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label={t('importSkills.title')}
        className="mx-4 flex max-h-[80vh] w-full max-w-[32rem] flex-col border-2 border-foreground bg-background"
        onClick={(e) => e.stopPropagation()}
      >
        <header className="flex items-start justify-between gap-3 border-b-2 border-foreground px-5 py-4">
          <div className="min-w-0">
            <h2 className="font-bold">{t('importSkills.title')}</h2>
            <p className="text-sm text-muted-foreground">{t('importSkills.toolSkills', { tool: toolName })}</p>
          </div>
          <button type="button" className="p-1 hover:bg-secondary" aria-label={t('common.close')} onClick={onClose}>
            <X size={20} />
          </button>
        </header>

        <div className="flex min-h-0 flex-1 flex-col overflow-y-auto px-5 py-4">
          {loading ? (
            <div className="flex justify-center py-8">
              <LoaderCircle size={24} className="animate-spin" aria-label={t('common.loading')} />
            </div>
          ) : skills.length === 0 ? (
            <div className="py-8 text-center">
              <p>{t('importSkills.noSkills')}</p>
              <p className="mt-1 break-all text-xs text-muted-foreground">{sourcePath}</p>
            </div>
          ) : (
            <>
              <div className="mb-3 flex items-center justify-between text-sm">
                <span>{t('importSkills.selectedCount', { selected: selection.length, total: skills.length })}</span>
                <button type="button" className="underline hover:no-underline" onClick={toggleAll}>
                  {allSelected ? t('importSkills.deselectAll') : t('importSkills.selectAll')}
                </button>
              </div>
              <VirtualRows
                className="max-h-[50vh] min-h-0"
                items={skills}
                rowHeight={ROW_HEIGHT}
                rowKey={(s) => s.path}
                renderRow={(skill) => {
                  const on = selection.includes(skill.path)
                  return (
                    <button
                      type="button"
                      aria-pressed={on}
                      onClick={() => toggle(skill.path)}
                      className={cn(
                        'flex h-14 w-full items-center gap-3 border-2 px-3 text-left',
                        on ? 'border-foreground bg-secondary' : 'border-border hover:border-foreground',
                      )}
                    >
                      <TickBox on={on} />
                      <span className="min-w-0 flex-1">
                        <span className="block truncate font-semibold">{skill.name}</span>
                        {skill.description && (
                          <span className="block truncate text-xs text-muted-foreground">{skill.description}</span>
                        )}
                      </span>
                    </button>
                  )
                }}
              />
            </>
          )}
          {error && (
            <div role="alert" className="mt-3 whitespace-pre-wrap border-2 border-red-500 bg-red-500/10 p-3 text-sm text-red-600 dark:text-red-400">
              {error}
            </div>
          )}
        </div>

        <footer className="flex gap-3 border-t-2 border-foreground px-5 py-4">
          <button type="button" className="btn btn-secondary flex-1" onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button
            type="button"
            className="btn btn-primary flex flex-1 items-center justify-center gap-2"
            disabled={importing || selection.length === 0}
            onClick={() => void runImport()}
          >
            {buttonText}
          </button>
        </footer>
      </div>
    </Backdrop>
  )
}

export default ImportSkillsDialog
