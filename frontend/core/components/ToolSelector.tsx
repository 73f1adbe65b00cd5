import { useState } from 'react'
import { ChevronRight, FolderOpen, House, Info } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { hostBridge } from '../bridge'
import { cn } from '../lib/utils'
import { TickBox } from './ui/tickbox'
import { useAppStore } from '../store'
import type { ToolInfo } from '../types'

export const toolDescriptions: Record<string, string> = {
  claude: 'toolSelector.toolInfo.claudeCode',
  cursor: 'toolSelector.toolInfo.cursor',
  codex: 'toolSelector.toolInfo.codex',
  opencode: 'toolSelector.toolInfo.opencode',
  gemini: 'toolSelector.toolInfo.geminiCli',
  windsurf: 'toolSelector.toolInfo.windsurf',
}

export interface ToolSelectorProps {
  onSelectionChange?: (toolIds: string[]) => void
  compact?: boolean
  showInstallTarget?: boolean
}

export function ToolSelector({ onSelectionChange, compact = false, showInstallTarget = false }: ToolSelectorProps) {
  const { t } = useTranslation()
  const tools = useAppStore((s) => s.tools)
  const selectedToolIds = useAppStore((s) => s.selectedToolIds)
  const installTarget = useAppStore((s) => s.installTarget)
  const projectPath = useAppStore((s) => s.projectPath)
  const [picking, setPicking] = useState(false)

  const offered = tools.filter((tool) => tool.installed)
  if (offered.length === 0) {
    return <p className="py-4 text-center text-sm text-muted-foreground">{t('toolSelector.noTools')}</p>
  }

  const toggle = (id: string) => {
    const before = useAppStore.getState().selectedToolIds
    useAppStore.getState().toggleToolSelection(id)
    onSelectionChange?.(before.includes(id) ? before.filter((x) => x !== id) : [...before, id])
  }

  const allSelected = offered.every((tool) => selectedToolIds.includes(tool.id))
  const toggleAll = () => {
    const store = useAppStore.getState()
    const offeredNow = store.tools.filter((tool) => tool.installed)
    // Deselecting keeps ids of tools that are no longer offered.
    if (offeredNow.every((tool) => store.selectedToolIds.includes(tool.id))) {
      for (const tool of offeredNow) useAppStore.getState().toggleToolSelection(tool.id)
    } else {
      store.selectAllTools()
    }
  }

  const pickProject = async () => {
    setPicking(true)
    try {
      const path = await hostBridge.pickFolder(t('toolSelector.selectProject'))
      if (path) {
        useAppStore.getState().setProjectPath(path)
        useAppStore.getState().setInstallTarget('project')
      }
    } catch (e) {
      console.error('Failed to select folder:', e)
    } finally {
      setPicking(false)
    }
  }

  if (compact) {
    return (
      <div>
        <div className="flex flex-wrap gap-2">
          {offered.map((tool) => (
            <Chip key={tool.id} tool={tool} selected={selectedToolIds.includes(tool.id)} onToggle={() => toggle(tool.id)} description={toolDescriptions[tool.id] && t(toolDescriptions[tool.id])} />
          ))}
        </div>
        <p className="mt-2 flex items-center gap-1 text-xs text-muted-foreground">
          <Info size={12} />
          {t('toolSelector.hoverHint')}
        </p>
      </div>
    )
  }

  const optionClass = (chosen: boolean) =>
    cn('flex w-full items-center gap-3 border-2 p-3 text-left transition-colors', chosen ? 'border-foreground bg-secondary' : 'border-border hover:border-foreground')

  return (
    <div className="space-y-4">
      {showInstallTarget && (
        <div className="space-y-2">
          <div className="swiss-label">{t('toolSelector.installLocation')}</div>
          <button type="button" aria-pressed={installTarget === 'personal'} className={optionClass(installTarget === 'personal')} onClick={() => useAppStore.getState().setInstallTarget('personal')}>
            <Radio on={installTarget === 'personal'} />
            <House size={18} />
            <span className="min-w-0">
              <span className="block font-semibold">{t('toolSelector.personal')}</span>
              <span className="block text-xs text-muted-foreground">{t('toolSelector.personalDesc')}</span>
            </span>
          </button>
          <button type="button" aria-pressed={installTarget === 'project'} className={optionClass(installTarget === 'project')} onClick={pickProject} disabled={picking}>
            <Radio on={installTarget === 'project'} />
            <FolderOpen size={18} />
            <span className="min-w-0 flex-1">
              <span className="block font-semibold">{t('toolSelector.project')}</span>
              <span className="block truncate text-xs text-muted-foreground" data-testid="project-path">
                {projectPath || t('toolSelector.projectDesc')}
              </span>
            </span>
            <ChevronRight size={16} />
          </button>
        </div>
      )}
      <div className="space-y-2">
        <div className="flex items-center justify-between">
          <div className="swiss-label">{t('toolSelector.selectTools')}</div>
          {offered.length > 1 && (
            <button type="button" onClick={toggleAll} className="text-xs font-semibold uppercase underline-offset-4 hover:underline">
              {allSelected ? t('toolSelector.deselectAll') : t('toolSelector.selectAll')}
            </button>
          )}
        </div>
        {offered.map((tool) => {
          const on = selectedToolIds.includes(tool.id)
          return (
            <label key={tool.id} className={cn('relative flex w-full cursor-pointer items-center gap-3 border-2 p-3', on ? 'border-foreground bg-secondary' : 'border-border hover:border-foreground')}>
              <input type="checkbox" className="peer sr-only" checked={on} onChange={() => toggle(tool.id)} />
              <TickBox on={on} className={focusRing} />
              <span className="font-bold">{tool.name}</span>
              <span className="text-sm text-muted-foreground">{t('toolSelector.skillCount', { count: tool.skills_count })}</span>
            </label>
          )
        })}
      </div>
    </div>
  )
}

// The native box is kept for the keyboard and screen readers; the drawn box shows its focus.
const focusRing = 'peer-focus-visible:outline peer-focus-visible:outline-2 peer-focus-visible:outline-offset-2 peer-focus-visible:outline-foreground'

// A ticked chip is filled with the foreground colour, so its ring goes around the whole chip with
// a gap in the page colour, as the buttons draw theirs.
const chipFocusRing =
  'has-[:focus-visible]:ring-2 has-[:focus-visible]:ring-foreground has-[:focus-visible]:ring-offset-2 has-[:focus-visible]:ring-offset-background'

function Radio({ on }: { on: boolean }) {
  return (
    <span data-radio={on ? 'on' : 'off'} className={cn('flex h-5 w-5 shrink-0 items-center justify-center rounded-full border-2 border-foreground', on && 'bg-foreground')}>
      {on && <span className="h-2 w-2 rounded-full bg-background" />}
    </span>
  )
}

function Chip({ tool, selected, onToggle, description }: { tool: ToolInfo; selected: boolean; onToggle: () => void; description?: string }) {
  const [hover, setHover] = useState(false)
  return (
    <div className="relative" onMouseEnter={() => setHover(true)} onMouseLeave={() => setHover(false)}>
      <label
        className={cn(
          'flex cursor-pointer items-center gap-2 px-3 py-1.5 text-sm',
          chipFocusRing,
          selected ? 'bg-foreground text-background' : 'text-muted-foreground hover:bg-muted hover:text-foreground',
        )}
      >
        <input type="checkbox" className="sr-only" checked={selected} onChange={onToggle} />
        <TickBox on={selected} small className={cn(selected && 'border-background bg-background text-foreground')} />
        {tool.name}
      </label>
      {hover && description && (
        <div role="tooltip" className="absolute bottom-full left-0 z-20 mb-2 w-56 border bg-background p-2 text-xs shadow-middle">
          <div className="font-semibold">{tool.name}</div>
          <div className="text-muted-foreground">{description}</div>
        </div>
      )}
    </div>
  )
}
