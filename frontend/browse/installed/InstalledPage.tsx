// The skills manager: each detected tool's configuration categories at home and in saved projects,
// with the explorer on a category folder and the import of personal skills into a project.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react'
import { useTranslation } from 'react-i18next'
import {
  Blocks,
  BookOpen,
  Briefcase,
  ChevronRight,
  Download,
  FolderOpen,
  MessageCircle,
  Plus,
  RefreshCw,
  Terminal,
  Trash2,
  User,
  type LucideIcon,
} from 'lucide-react'
import { hostBridge, invoke } from '@core/bridge'
import { detectTools } from '@core/commands'
import { ToolIcon } from '@core/components/ToolIcon'
import { cn } from '@core/lib/utils'
import {
  INSTALLED_CATEGORIES,
  savedProjectsOfTool,
  useSavedProjects,
  zeroCounts,
  type CategoryCounts,
  type CategoryType,
  type SavedProject,
} from '@core/savedProjects'
import { useAppStore } from '@core/store'
import { projectConfigFolder, projectConfigPath } from '@core/toolFolders'
import type { ToolInfo } from '@core/types'
import { addSavedProject, countCategories, recountProject, recountSavedProject, recountToolProjects } from './counting'
import { ImportSkillsDialog } from './ImportSkillsDialog'
import { categoryFolders } from './layout'
import { SkillsExplorer } from './SkillsExplorer'

const CATEGORY_ICONS: Record<CategoryType, LucideIcon> = {
  skills: BookOpen,
  prompts: MessageCircle,
  commands: Terminal,
  plugins: Blocks,
}

type Scope = 'personal' | 'projects'
type ProjectKey = Pick<SavedProject, 'path' | 'toolId'>

const sameProject = (a: ProjectKey, b: ProjectKey) => a.path === b.path && a.toolId === b.toolId

async function openFolder(path: string) {
  try {
    await invoke('open_folder', { path })
  } catch (e) {
    console.error('Failed to open folder:', e)
  }
}

export function InstalledPage() {
  const { t } = useTranslation()
  const tools = useAppStore((s) => s.tools)
  const setTools = useAppStore((s) => s.setTools)
  const showToast = useAppStore((s) => s.showToast)
  const projects = useSavedProjects((s) => s.projects)

  const [selectedToolId, setSelectedToolId] = useState('')
  const [scope, setScope] = useState<Scope>('personal')
  const [personalCounts, setPersonalCounts] = useState<CategoryCounts>(zeroCounts)
  const [openProject, setOpenProject] = useState<SavedProject | null>(null)
  const [refreshing, setRefreshing] = useState(false)
  const [explorer, setExplorer] = useState<{ path: string; title: string } | null>(null)
  const [importCategory, setImportCategory] = useState<CategoryType | null>(null)

  const mounted = useRef(true)
  const personalRun = useRef(0)
  const openRun = useRef(0)
  // Callers waiting for the personal count that the next tool-list change starts.
  const countWaiters = useRef<(() => void)[]>([])
  // Whether the explorer is open, and whether it has changed anything on disk since it opened.
  const explorerOpen = useRef(false)
  const explorerChanged = useRef(false)
  // A tool list detected again after the explorer's changes, and the tool counted last: that
  // replacement recounts like any other but leaves an open project open.
  const keepProjectFor = useRef<ToolInfo[] | null>(null)
  const countedToolId = useRef('')

  const installedTools = useMemo(() => tools.filter((tool) => tool.installed), [tools])
  const selectedTool = tools.find((tool) => tool.id === selectedToolId) ?? null
  const folders = useMemo(() => categoryFolders(selectedToolId), [selectedToolId])
  const toolProjects = useMemo(() => savedProjectsOfTool(projects, selectedToolId), [projects, selectedToolId])
  // The open project shows its saved entry as that changes.
  const shownProject = openProject ? (projects.find((p) => sameProject(p, openProject)) ?? openProject) : null

  useEffect(() => {
    mounted.current = true
    useSavedProjects.getState().load()
    // The sidebar's numbers come from detection, and installs elsewhere (the skill detail) do not
    // detect again: detect on opening, so they are the disk's. A project opened meanwhile stays open.
    detectTools().then(
      (fresh) => {
        if (mounted.current) keepProjectFor.current = fresh
        useAppStore.getState().setTools(fresh)
      },
      (e) => console.error('Failed to detect tools:', e),
    )
    return () => {
      mounted.current = false
      // Left with the explorer open (by the search palette, say) after it changed something.
      if (explorerOpen.current && explorerChanged.current) {
        detectTools().then(useAppStore.getState().setTools, (e) => console.error('Failed to refresh tools:', e))
      }
      explorerOpen.current = false
    }
  }, [])

  useEffect(() => {
    if (!selectedToolId && installedTools.length > 0) setSelectedToolId(installedTools[0].id)
  }, [selectedToolId, installedTools])

  const countPersonal = useCallback(async (tool: ToolInfo | null) => {
    const run = ++personalRun.current
    const counts = tool ? await countCategories(tool.config_path, categoryFolders(tool.id)) : zeroCounts()
    if (mounted.current && run === personalRun.current) setPersonalCounts(counts)
  }, [])

  // A new tool, or a new tool list: count again and leave any open project.
  useEffect(() => {
    const waiters = countWaiters.current.splice(0)
    const flush = () => waiters.forEach((resolve) => resolve())
    const keepProject = tools === keepProjectFor.current && selectedToolId === countedToolId.current
    keepProjectFor.current = null
    countedToolId.current = selectedToolId
    if (!keepProject) {
      setOpenProject(null)
      openRun.current += 1
    }
    if (!selectedToolId) {
      flush()
      return
    }
    const tool = tools.find((x) => x.id === selectedToolId) ?? null
    void countPersonal(tool).finally(flush)
  }, [selectedToolId, tools, countPersonal])

  const recountProjectsQuietly = (toolId: string) =>
    recountToolProjects(toolId).catch((e) => console.error('Failed to save projects:', e))

  const refresh = async () => {
    if (refreshing) return
    setRefreshing(true)
    try {
      const fresh = await detectTools()
      const counted = new Promise<void>((resolve) => countWaiters.current.push(resolve))
      setTools(fresh)
      await Promise.all([counted, selectedToolId ? recountToolProjects(selectedToolId) : undefined])
      if (mounted.current) showToast(t('installed.refreshed'), 'success')
    } catch (e) {
      console.error('Refresh failed:', e)
      if (mounted.current) showToast(t('installed.refreshFailed'), 'error')
    } finally {
      if (mounted.current) setRefreshing(false)
    }
  }

  const chooseScope = (next: Scope) => {
    setScope(next)
    if (next === 'personal') {
      setOpenProject(null)
      openRun.current += 1
    }
  }

  const addProject = async () => {
    if (!selectedToolId) return
    const toolId = selectedToolId
    try {
      const chosen = await hostBridge.pickFolder({ title: t('installed.selectProject') })
      if (typeof chosen !== 'string' || chosen === '') return
      const outcome = await addSavedProject(chosen, toolId)
      if (outcome === 'duplicate') showToast(t('installed.projectAlreadyAdded'), 'warning')
      else showToast(t('installed.projectAdded'), 'success')
    } catch (e) {
      console.error('Failed to add project:', e)
      showToast(t('installed.failedToAddProject'), 'error')
    }
  }

  const removeProject = (project: SavedProject) => {
    try {
      useSavedProjects.getState().remove(project.path, project.toolId)
      showToast(t('installed.projectRemoved'), 'success')
    } catch (e) {
      console.error('Failed to remove project:', e)
    }
  }

  const open = (project: SavedProject) => {
    const run = ++openRun.current
    setOpenProject(project)
    void recountProject(project).then((result) => {
      if (!mounted.current || run !== openRun.current) return
      try {
        useSavedProjects.getState().updateCounts(project.path, project.toolId, result.counts, result.hasToolConfig)
      } catch (e) {
        console.error('Failed to save projects:', e)
      }
      setOpenProject((current) => (current && sameProject(current, project) ? { ...current, ...result } : current))
    })
  }

  const closeProject = () => {
    setOpenProject(null)
    openRun.current += 1
  }

  const categoryLabel = (type: CategoryType) => t(`installed.categories.${type}.label`)

  const openExplorer = (type: CategoryType) => {
    if (!selectedTool) return
    const base = shownProject ? projectConfigPath(shownProject.path, selectedTool.id) : selectedTool.config_path
    const owner = shownProject ? shownProject.name : selectedTool.name
    explorerOpen.current = true
    explorerChanged.current = false
    setExplorer({ path: `${base}/${folders[type]}`, title: `${owner} - ${categoryLabel(type)}` })
  }

  // The sidebar's numbers come from tool detection, so after a delete or move in the explorer the
  // tools are detected again, as an install does; the new list recounts the cards.
  const detectAfterExplorer = (tool: ToolInfo | null) =>
    detectTools().then(
      (fresh) => {
        keepProjectFor.current = fresh
        setTools(fresh)
      },
      (e) => {
        console.error('Failed to refresh tools:', e)
        void countPersonal(tool)
      },
    )

  const closeExplorer = () => {
    explorerOpen.current = false
    setExplorer(null)
    if (selectedToolId) void recountProjectsQuietly(selectedToolId)
    if (explorerChanged.current) void detectAfterExplorer(selectedTool)
    else void countPersonal(selectedTool)
  }

  // A change that lands after the explorer was closed (a delete still running then) detects at once.
  const explorerChangedDisk = () => {
    if (explorerOpen.current) {
      explorerChanged.current = true
      return
    }
    if (selectedToolId) void recountProjectsQuietly(selectedToolId)
    void detectAfterExplorer(selectedTool)
  }

  const onImported = () => {
    showToast(t('installed.skillsImported'), 'success')
    if (!shownProject) return
    recountSavedProject(shownProject).catch((e) => console.error('Failed to save projects:', e))
  }

  const itemCount = (count: number) => t('installed.itemCount', { count })
  const sum = (c: CategoryCounts) => c.skills + c.prompts + c.commands + c.plugins

  return (
    <div className="flex h-full">
      <aside className="flex w-64 shrink-0 flex-col border-r-2 border-foreground" aria-label={t('settings.tools')}>
        <div className="flex items-center justify-between border-b-2 border-foreground px-4 py-3">
          <h2 className="text-xs font-bold uppercase tracking-widest">{t('settings.tools')}</h2>
          <button
            type="button"
            className="p-1.5 hover:bg-secondary disabled:opacity-50"
            title={t('common.refresh')}
            aria-label={t('common.refresh')}
            disabled={refreshing}
            onClick={() => void refresh()}
          >
            <RefreshCw size={16} className={cn(refreshing && 'animate-spin')} />
          </button>
        </div>
        <div className="flex-1 overflow-y-auto">
          {installedTools.length === 0 ? (
            <p className="p-4 text-sm text-muted-foreground">{t('installed.noTools')}</p>
          ) : (
            installedTools.map((tool) => (
              <button
                key={tool.id}
                type="button"
                aria-current={tool.id === selectedToolId ? 'true' : undefined}
                className={cn(
                  'flex w-full items-center gap-3 px-4 py-3 text-left',
                  tool.id === selectedToolId ? 'bg-foreground text-background' : 'hover:bg-secondary',
                )}
                onClick={() => setSelectedToolId(tool.id)}
              >
                <ToolIcon toolId={tool.id} size={24} />
                <span className="min-w-0 flex-1">
                  <span className="block truncate font-medium">{tool.name}</span>
                  <span className="block text-xs opacity-70">{itemCount(tool.skills_count)}</span>
                </span>
              </button>
            ))
          )}
        </div>
      </aside>

      <section className="min-w-0 flex-1 overflow-y-auto" aria-label={selectedTool?.name}>
        {!selectedTool ? (
          <div className="flex h-full items-center justify-center text-muted-foreground">{t('installed.selectTool')}</div>
        ) : (
          <div className="p-6">
            <header className="mb-6 flex items-center gap-4">
              <ToolIcon toolId={selectedTool.id} size={40} />
              <div className="min-w-0 flex-1">
                <h1 className="truncate text-2xl font-bold">{selectedTool.name}</h1>
                <p className="truncate font-mono text-xs text-muted-foreground" title={selectedTool.config_path}>
                  {selectedTool.config_path}
                </p>
              </div>
              <div className="flex border-2 border-foreground" role="group">
                {(
                  [
                    ['personal', User, 'installed.personalSkills'],
                    ['projects', Briefcase, 'installed.projectSkills'],
                  ] as const
                ).map(([value, Icon, key]) => (
                  <button
                    key={value}
                    type="button"
                    aria-pressed={scope === value}
                    className={cn(
                      'flex items-center gap-2 px-3 py-1.5 text-sm',
                      scope === value ? 'bg-foreground text-background' : 'hover:bg-secondary',
                    )}
                    onClick={() => chooseScope(value)}
                  >
                    <Icon size={16} aria-hidden />
                    {t(key)}
                  </button>
                ))}
              </div>
            </header>

            {scope === 'personal' ? (
              <>
                <div className="grid grid-cols-2 gap-4">
                  {INSTALLED_CATEGORIES.map(({ type }) => {
                    const Icon = CATEGORY_ICONS[type]
                    return (
                      <button
                        key={type}
                        type="button"
                        data-category={type}
                        className="card group flex flex-col gap-2 p-5 text-left"
                        onClick={() => openExplorer(type)}
                      >
                        <span className="flex items-center justify-between">
                          <Icon size={24} aria-hidden />
                          <ChevronRight size={18} aria-hidden />
                        </span>
                        <span className="font-bold">{categoryLabel(type)}</span>
                        <span className="text-sm text-muted-foreground">{t(`installed.categories.${type}.description`)}</span>
                        <span className="text-4xl font-bold tabular-nums" data-testid={`count-${type}`}>
                          {personalCounts[type]}
                        </span>
                      </button>
                    )
                  })}
                </div>
                <div className="mt-6 border-t border-border pt-4">
                  <button
                    type="button"
                    className="flex items-center gap-2 text-sm hover:underline"
                    onClick={() => void openFolder(selectedTool.config_path)}
                  >
                    <FolderOpen size={16} aria-hidden />
                    {t('installed.openConfigFolder')}
                  </button>
                </div>
              </>
            ) : shownProject ? (
              <>
                <div className="mb-4 flex items-center gap-3">
                  <button type="button" className="btn btn-secondary" onClick={closeProject}>
                    {`← ${t('common.back')}`}
                  </button>
                  <div className="min-w-0 flex-1">
                    <p className="truncate font-bold">{shownProject.name}</p>
                    <p className="truncate font-mono text-xs text-muted-foreground" title={shownProject.path}>
                      {shownProject.path}
                    </p>
                  </div>
                  <button
                    type="button"
                    className="p-2 hover:bg-secondary"
                    aria-label={t('installed.openConfigFolder')}
                    onClick={() => void openFolder(projectConfigPath(shownProject.path, selectedTool.id))}
                  >
                    <FolderOpen size={18} />
                  </button>
                </div>
                {shownProject.hasToolConfig ? (
                  <div className="grid grid-cols-2 gap-4">
                    {INSTALLED_CATEGORIES.map(({ type }) => {
                      const Icon = CATEGORY_ICONS[type]
                      return (
                        <div key={type} className="card group relative flex p-5" data-category={type}>
                          <button type="button" className="flex flex-1 flex-col gap-2 text-left" onClick={() => openExplorer(type)}>
                            <Icon size={24} aria-hidden />
                            <span className="font-bold">{categoryLabel(type)}</span>
                            <span className="text-sm text-muted-foreground">
                              {t(`installed.categories.${type}.description`)}
                            </span>
                            <span className="text-4xl font-bold tabular-nums" data-testid={`count-${type}`}>
                              {shownProject.counts[type]}
                            </span>
                          </button>
                          <div className="absolute right-3 top-3 flex items-center gap-1">
                            <button
                              type="button"
                              className="flex items-center gap-1 border border-foreground px-2 py-1 text-xs opacity-0 focus:opacity-100 group-hover:opacity-100"
                              onClick={() => setImportCategory(type)}
                            >
                              <Download size={14} aria-hidden />
                              {t('installed.import')}
                            </button>
                            <button
                              type="button"
                              className="p-1 hover:bg-secondary"
                              aria-label={categoryLabel(type)}
                              onClick={() => openExplorer(type)}
                            >
                              <ChevronRight size={18} />
                            </button>
                          </div>
                        </div>
                      )
                    })}
                  </div>
                ) : (
                  <div className="card p-8 text-center">
                    <p className="font-bold">{t('installed.noToolConfig', { folder: projectConfigFolder(selectedTool.id) })}</p>
                    <p className="mt-2 text-sm text-muted-foreground">{t('installed.noToolConfigHint')}</p>
                  </div>
                )}
              </>
            ) : (
              <>
                <div className="mb-4 flex items-center justify-between">
                  <h2 className="font-bold">{t('installed.projectsCount', { count: toolProjects.length })}</h2>
                  <button type="button" className="btn btn-secondary flex items-center gap-2" onClick={() => void addProject()}>
                    <Plus size={16} aria-hidden />
                    {t('installed.addProject')}
                  </button>
                </div>
                {toolProjects.length === 0 ? (
                  <div className="card flex flex-col items-center gap-3 p-10 text-center">
                    <Briefcase size={48} className="opacity-30" aria-hidden />
                    <p className="font-bold">{t('installed.noProjects')}</p>
                    <p className="text-sm text-muted-foreground">{t('installed.noProjectsDesc')}</p>
                    <button type="button" className="btn btn-primary flex items-center gap-2" onClick={() => void addProject()}>
                      <Plus size={16} aria-hidden />
                      {t('installed.addProject')}
                    </button>
                  </div>
                ) : (
                  <ul className="flex flex-col gap-3">
                    {toolProjects.map((project) => (
                      <li key={project.path} className="card group flex items-center gap-2 p-0" data-project={project.path}>
                        <button type="button" className="flex min-w-0 flex-1 items-center gap-3 p-4 text-left" onClick={() => open(project)}>
                          <Briefcase size={20} className="shrink-0" aria-hidden />
                          <span className="min-w-0 flex-1">
                            <span className="block truncate font-bold">{project.name}</span>
                            <span className="block truncate font-mono text-xs text-muted-foreground" title={project.path}>
                              {project.path}
                            </span>
                            {project.hasToolConfig ? (
                              <span className="block text-xs">{itemCount(sum(project.counts))}</span>
                            ) : (
                              <span className="block text-xs text-yellow-700 dark:text-yellow-400">
                                {t('installed.noToolConfigShort')}
                              </span>
                            )}
                          </span>
                          <ChevronRight size={18} className="shrink-0" aria-hidden />
                        </button>
                        <button
                          type="button"
                          className="mr-3 p-2 opacity-0 hover:text-red-500 focus:opacity-100 group-hover:opacity-100"
                          aria-label={t('common.delete')}
                          title={t('common.delete')}
                          onClick={() => removeProject(project)}
                        >
                          <Trash2 size={16} />
                        </button>
                      </li>
                    ))}
                  </ul>
                )}
              </>
            )}
          </div>
        )}
      </section>

      {explorer && selectedTool && (
        <SkillsExplorer
          tool={selectedTool}
          directPath={explorer.path}
          title={explorer.title}
          onClose={closeExplorer}
          onChanged={explorerChangedDisk}
        />
      )}
      {importCategory && selectedTool && shownProject && (
        <ImportSkillsDialog
          sourcePath={`${selectedTool.config_path}/${folders[importCategory]}`}
          destPath={`${projectConfigPath(shownProject.path, selectedTool.id)}/${folders[importCategory]}`}
          toolName={selectedTool.name}
          onClose={() => setImportCategory(null)}
          onImported={onImported}
        />
      )}
    </div>
  )
}

export default InstalledPage
