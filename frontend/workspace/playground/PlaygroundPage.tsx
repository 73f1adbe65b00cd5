// The playground route: a rail of tools, the agent session, and the skills to load into it.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { Check, LoaderCircle, PanelRight, PanelRightClose, Play, RefreshCw, Search, WandSparkles } from 'lucide-react'
import { invoke } from '@core/bridge'
import { detectTools, pathExists } from '@core/commands'
import { useAppStore } from '@core/store'
import { ToolIcon } from '@core/components/ToolIcon'
import { cn } from '@core/lib/utils'
import { projectSkillsDir } from '@core/toolFolders'
import type { ToolInfo } from '@core/types'
import { PlaygroundSession } from './PlaygroundSession'
import {
  playgroundStorageKeys as keys,
  readRemembered,
  readSavedProjects,
  write,
  type PlaygroundSkillEntry,
  type SkillSources,
} from './pageModel'
import type { PlaygroundSkill } from './types'

interface FolderNode {
  name: string
  path: string
  is_dir: boolean
  children: FolderNode[] | null
}

async function loadSkillsFromFolder(folder: string, source: PlaygroundSkillEntry['source']): Promise<PlaygroundSkillEntry[]> {
  let root: FolderNode
  try {
    root = await invoke<FolderNode>('get_folder_tree', { path: folder, maxDepth: 1 })
  } catch (e) {
    console.warn('Failed to load skills from', folder, e)
    return []
  }
  const found: PlaygroundSkillEntry[] = []
  for (const child of root.children ?? []) {
    if (child.name.startsWith('.') || !child.is_dir) continue
    try {
      const content = await invoke<string>('read_file', { path: `${child.path}/SKILL.md` })
      found.push({ name: child.name, path: child.path, content, source })
    } catch {
      // not a skill folder
    }
  }
  return found
}

export function PlaygroundPage() {
  const { t } = useTranslation()
  const tools = useAppStore((s) => s.tools)
  const setTools = useAppStore((s) => s.setTools)
  const remembered = useMemo(readRemembered, [])

  const [toolId, setToolId] = useState(remembered.tool)
  const [refreshing, setRefreshing] = useState(false)
  const [panelOpen, setPanelOpen] = useState(remembered.panelOpen)
  const [skillList, setSkillList] = useState<PlaygroundSkillEntry[]>([])
  const [ticked, setTicked] = useState<Set<string>>(() => new Set(remembered.skills))
  const [loadingSkills, setLoadingSkills] = useState(false)
  const [search, setSearch] = useState('')
  const [sources, setSources] = useState<SkillSources>(remembered.sources)
  const [projects] = useState(readSavedProjects)
  const [projectPath, setProjectPath] = useState(remembered.project)

  const installedTools = tools.filter((tool) => tool.installed)
  const chosenTool: ToolInfo | undefined = tools.find((tool) => tool.id === toolId)
  const toolProjects = useMemo(() => projects.filter((p) => p.toolId === toolId), [projects, toolId])
  // Only a project saved for the chosen tool is read: the remembered one may belong to another tool
  // until the choice below catches up, or may have been removed.
  const projectSaved = toolProjects.some((p) => p.path === projectPath)
  const visible = useMemo(() => {
    const q = search.toLowerCase()
    return q === '' ? skillList : skillList.filter((s) => s.name.toLowerCase().includes(q))
  }, [search, skillList])
  const tickedSkills = useMemo(() => skillList.filter((s) => ticked.has(s.path)), [skillList, ticked])
  const sessionSkills = useMemo<PlaygroundSkill[]>(
    () => tickedSkills.map((s) => ({ id: s.name, name: s.name, slug: s.name, content: s.content, path: s.path })),
    [tickedSkills],
  )

  useEffect(() => write(keys.skillsPanelOpen, String(panelOpen)), [panelOpen])
  useEffect(() => write(keys.selectedSkills, JSON.stringify([...ticked])), [ticked])
  useEffect(() => write(keys.skillSources, JSON.stringify(sources)), [sources])
  useEffect(() => {
    if (toolId) write(keys.selectedTool, toolId)
  }, [toolId])
  useEffect(() => {
    if (projectPath) write(keys.selectedProject, projectPath)
  }, [projectPath])

  useEffect(() => {
    if (!toolId && installedTools.length > 0) setToolId(installedTools[0].id)
  }, [toolId, installedTools])

  useEffect(() => {
    if (!sources.project) return
    if (toolProjects.length === 0) {
      if (projectPath !== '') setProjectPath('')
    } else if (!toolProjects.some((p) => p.path === projectPath)) {
      setProjectPath(toolProjects[0].path)
    }
  }, [sources.project, toolProjects, projectPath])

  // Only the latest load may fill the list: it belongs to the tool, sources and project chosen now.
  const loadRef = useRef(0)
  const reloadSkills = useCallback(async () => {
    if (!chosenTool) return
    const load = ++loadRef.current
    setLoadingSkills(true)
    try {
      const merged = new Map<string, PlaygroundSkillEntry>()
      if (sources.personal) for (const s of await loadSkillsFromFolder(chosenTool.skills_path, 'personal')) merged.set(s.path, s)
      // Listing creates a missing folder, so a project's is looked for first: showing a project must
      // not leave a tool folder in it, nor bring back a project folder that was deleted.
      const projectFolder = projectSkillsDir(projectPath, chosenTool.id)
      if (sources.project && projectSaved && (await pathExists(projectFolder)))
        for (const s of await loadSkillsFromFolder(projectFolder, 'project')) merged.set(s.path, s)
      if (load !== loadRef.current) return
      const list = [...merged.values()].sort((a, b) => a.name.localeCompare(b.name))
      setSkillList(list)
      const paths = new Set(list.map((s) => s.path))
      setTicked((prev) => {
        const kept = [...prev].filter((p) => paths.has(p))
        return kept.length === prev.size ? prev : new Set(kept)
      })
    } catch (e) {
      console.error('Failed to load installed skills:', e)
      if (load === loadRef.current) setSkillList([])
    } finally {
      if (load === loadRef.current) setLoadingSkills(false)
    }
  }, [chosenTool, sources, projectPath, projectSaved])

  useEffect(() => {
    void reloadSkills()
  }, [reloadSkills])

  const handleRefresh = async () => {
    setRefreshing(true)
    try {
      setTools(await detectTools())
      await reloadSkills()
      useAppStore.getState().showToast(t('installed.refreshed'), 'success')
    } catch (e) {
      console.error('Refresh failed:', e)
      useAppStore.getState().showToast(t('installed.refreshFailed'), 'error')
    } finally {
      setRefreshing(false)
    }
  }

  const toggle = (path: string) =>
    setTicked((prev) => {
      const next = new Set(prev)
      if (next.has(path)) next.delete(path)
      else next.add(path)
      return next
    })

  const railButton = 'flex h-10 w-10 items-center justify-center rounded-[6px]'

  return (
    <div className="flex h-full min-h-0">
      <nav aria-label={t('playground.title')} className="flex w-14 shrink-0 flex-col items-center gap-2 border-r border-border-light py-2">
        <button type="button" title={t('common.refresh')} aria-label={t('common.refresh')} disabled={refreshing} onClick={() => void handleRefresh()} className={cn(railButton, 'hover:bg-secondary disabled:opacity-50')}>
          <RefreshCw size={16} className={cn(refreshing && 'animate-spin')} />
        </button>
        {installedTools.length === 0 ? (
          <span className="text-muted-foreground">—</span>
        ) : (
          installedTools.map((tool) => (
            <button
              key={tool.id}
              type="button"
              title={tool.name}
              aria-label={tool.name}
              aria-pressed={tool.id === toolId}
              onClick={() => setToolId(tool.id)}
              className={cn(railButton, tool.id === toolId ? 'bg-foreground text-background' : 'hover:bg-secondary')}
            >
              <ToolIcon toolId={tool.id} size={22} />
            </button>
          ))
        )}
      </nav>

      <div className="min-w-0 flex-1 p-2">
        {chosenTool ? (
          <PlaygroundSession skills={sessionSkills} variant="embedded" className="h-full" />
        ) : (
          <div className="flex h-full flex-col items-center justify-center gap-3 text-muted-foreground">
            {/* The session's header heads the page once a tool is chosen; until then this does. */}
            <h1 className="sr-only">{t('playground.title')}</h1>
            <Play size={48} className="opacity-50" />
            <p>{t('playground.selectToolToStart')}</p>
          </div>
        )}
      </div>

      {chosenTool && (
        <aside
          aria-label={t('playground.skills')}
          data-testid="skills-panel"
          className={cn('flex shrink-0 flex-col border-l border-border-light transition-[width] duration-200', panelOpen ? 'w-80' : 'w-12')}
        >
          {panelOpen ? (
            <>
              <div className="flex items-center gap-2 border-b border-border-light px-3 py-2">
                <h2 className="text-sm font-semibold">{t('playground.skills')}</h2>
                <span className="text-xs text-muted-foreground" data-testid="skills-counter">
                  {tickedSkills.length}/{visible.length}
                </span>
                <button type="button" title={t('playground.collapsePanel')} aria-label={t('playground.collapsePanel')} onClick={() => setPanelOpen(false)} className="ml-auto p-1 hover:bg-secondary">
                  <PanelRightClose size={16} />
                </button>
              </div>
              <div className="space-y-2 border-b border-border-light p-3">
                <div className="flex items-center gap-1">
                  {(['personal', 'project'] as const).map((src) => (
                    <button
                      key={src}
                      type="button"
                      aria-pressed={sources[src]}
                      onClick={() => setSources((s) => ({ ...s, [src]: !s[src] }))}
                      className={cn('rounded-[6px] border px-2 py-1 text-xs', sources[src] ? 'border-foreground bg-foreground text-background' : 'border-border-light hover:border-foreground')}
                    >
                      {t(src === 'personal' ? 'installed.personalSkills' : 'installed.projectSkills')}
                    </button>
                  ))}
                  <button type="button" title={t('common.refresh')} aria-label={t('common.refresh')} disabled={loadingSkills} onClick={() => void reloadSkills()} className="ml-auto p-1 hover:bg-secondary disabled:opacity-50">
                    <RefreshCw size={14} className={cn(loadingSkills && 'animate-spin')} />
                  </button>
                </div>
                {sources.project && (
                  <select
                    aria-label={t('installed.projectSkills')}
                    value={projectPath}
                    onChange={(e) => setProjectPath(e.target.value)}
                    className="w-full rounded-[6px] border border-border-light bg-background px-2 py-1 text-xs"
                  >
                    {toolProjects.length === 0 ? (
                      <option value="">{t('playground.noProjects')}</option>
                    ) : (
                      <>
                        <option value="">{t('playground.selectProject')}</option>
                        {toolProjects.map((p) => (
                          <option key={p.path} value={p.path}>
                            {p.name}
                          </option>
                        ))}
                      </>
                    )}
                  </select>
                )}
                <div className="flex items-center gap-2 rounded-[6px] border border-border-light px-2 has-[input:focus-visible]:ring-2 has-[input:focus-visible]:ring-foreground">
                  <Search size={14} className="text-muted-foreground" />
                  <input
                    aria-label={t('playground.searchPlaceholder')}
                    value={search}
                    placeholder={t('playground.searchPlaceholder')}
                    onChange={(e) => setSearch(e.target.value)}
                    className="h-7 min-w-0 flex-1 bg-transparent text-xs outline-none"
                  />
                </div>
                <div className="flex gap-3 text-xs">
                  <button type="button" className="hover:underline" onClick={() => setTicked(new Set(visible.map((s) => s.path)))}>
                    {t('installed.selectAll')}
                  </button>
                  <button type="button" className="hover:underline" onClick={() => setTicked(new Set())}>
                    {t('installed.deselectAll')}
                  </button>
                </div>
              </div>
              <div className="min-h-0 flex-1 overflow-y-auto p-2">
                {loadingSkills ? (
                  <div className="flex items-center justify-center gap-2 py-6 text-xs text-muted-foreground">
                    <LoaderCircle size={14} className="animate-spin" />
                    {t('common.loading')}
                  </div>
                ) : visible.length > 0 ? (
                  visible.map((s) => {
                    const on = ticked.has(s.path)
                    return (
                      <button
                        key={s.path}
                        type="button"
                        role="checkbox"
                        aria-checked={on}
                        data-testid="skill-row"
                        onClick={() => toggle(s.path)}
                        className={cn('flex w-full items-center gap-2 rounded-[6px] px-2 py-1.5 text-left', on ? 'bg-foreground text-background' : 'hover:bg-secondary')}
                      >
                        <span className={cn('flex h-4 w-4 shrink-0 items-center justify-center border', on ? 'border-background' : 'border-foreground')}>
                          {on && <Check size={12} />}
                        </span>
                        <span className="min-w-0">
                          <span className="block truncate text-sm">{s.name}</span>
                          <span className="block text-[10px] opacity-70">{t(s.source === 'personal' ? 'installed.personalSkills' : 'installed.projectSkills')}</span>
                        </span>
                      </button>
                    )
                  })
                ) : skillList.length > 0 ? (
                  <div className="flex flex-col items-center gap-2 py-6 text-xs text-muted-foreground">
                    <Search size={20} />
                    {t('playground.noMatch')}
                  </div>
                ) : (
                  <div className="flex flex-col items-center gap-2 py-6 text-xs text-muted-foreground">
                    <WandSparkles size={20} />
                    {t('playground.noSkillsInstalled')}
                  </div>
                )}
              </div>
            </>
          ) : (
            <div className="flex flex-col items-center gap-1 py-2">
              <button type="button" title={t('playground.expandPanel')} aria-label={t('playground.expandPanel')} onClick={() => setPanelOpen(true)} className="p-1 hover:bg-secondary">
                <PanelRight size={16} />
              </button>
              {visible.map((s) => (
                <button
                  key={s.path}
                  type="button"
                  title={s.name}
                  aria-label={s.name}
                  aria-pressed={ticked.has(s.path)}
                  onClick={() => toggle(s.path)}
                  className={cn('p-1.5', ticked.has(s.path) ? 'bg-foreground text-background' : 'hover:bg-secondary')}
                >
                  <WandSparkles size={14} />
                </button>
              ))}
            </div>
          )}
        </aside>
      )}
    </div>
  )
}

export default PlaygroundPage
