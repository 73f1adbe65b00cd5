// The start page: the catalog by category and sort, the AI search, the authors, and installs.
import { Suspense, useEffect, useRef, useState } from 'react'
import { ArrowUpDown, ChevronDown, ExternalLink, LayoutGrid, List, LoaderCircle, Search, SquareCheckBig } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { getApiBaseUrl } from '@core/api/buildSettings'
import { smartInstallSkill, smartInstallSkillToProject } from '@core/api/smartInstall'
import { withFailureReason } from '@core/api/installFailure'
import { hostBridge } from '@core/bridge'
import { detectTools } from '@core/commands'
import { lazyDialog } from '@core/components/lazy/dialog'
import { Spinner } from '@core/components/ui/spinner'
import { cn } from '@core/lib/utils'
import { showToast, useAppStore } from '@core/store'
import type { CatalogSkill, KolProfile } from '@core/types'
import { CATEGORIES, KOL_CATEGORY, SORTS } from './catalog'
import { InstallSkillDialog } from './InstallSkillDialog'
import { KolGrid } from './KolGrid'
import { SkillGrid, SkillList } from './SkillList'
import { useDiscoverData } from './useDiscoverData'

// Dialogs load when first opened, so the start page stays small.
const KolDetailModal = lazyDialog('author detail', () => import('./KolDetailModal'))
const BatchInstallDialog = lazyDialog('batch install', () => import('./BatchInstallDialog'))
const SkillDetailModal = lazyDialog('skill detail', () => import('../detail/SkillDetailModal'))

type ViewMode = 'list' | 'grid'

function openOnSite(path: string) {
  hostBridge.open(`${getApiBaseUrl()}${path}`).catch((e) => console.error('Failed to open browser:', e))
}

function barButtonClass(on: boolean) {
  return cn(
    'shrink-0 border-2 px-3 py-1.5 text-xs font-semibold uppercase tracking-wider transition-colors',
    on ? 'border-foreground bg-foreground text-background' : 'border-border hover:border-foreground',
  )
}

export function DiscoverPage() {
  const { t } = useTranslation()
  const searchQuery = useAppStore((s) => s.searchQuery)
  const setSearchQuery = useAppStore((s) => s.setSearchQuery)
  const currentCategory = useAppStore((s) => s.currentCategory)
  const currentSortBy = useAppStore((s) => s.currentSortBy)
  const catalogSkills = useAppStore((s) => s.catalogSkills)
  const searchResults = useAppStore((s) => s.searchResults)
  const discoverPage = useAppStore((s) => s.discoverPage)
  const discoverTotalPages = useAppStore((s) => s.discoverTotalPages)
  const isLoading = useAppStore((s) => s.isLoading)
  const selectionMode = useAppStore((s) => s.selectionMode)
  const selectedSkillIds = useAppStore((s) => s.selectedSkillIds)

  const { kols, kolLoading, loadingMore, loadMore } = useDiscoverData()

  const [viewMode, setViewMode] = useState<ViewMode>('list')
  const [installChoice, setInstallChoice] = useState<CatalogSkill | null>(null)
  const [installOpen, setInstallOpen] = useState(false)
  const [installingId, setInstallingId] = useState<string | null>(null)
  // Closing the dialog or leaving the page does not stop an install: it runs to its end and reports.
  const installingRef = useRef(false)
  const dialogOpenings = useRef(0)
  const [pickedKol, setPickedKol] = useState<KolProfile | null>(null)
  const [viewedSkill, setViewedSkill] = useState<CatalogSkill | null>(null)

  const hasText = searchQuery !== ''
  const searching = searchQuery.trim() !== ''
  const onView = searching ? searchResults : catalogSkills

  const openInstall = (skill: CatalogSkill) => {
    const store = useAppStore.getState()
    if (store.tools.some((tool) => tool.installed)) store.selectAllTools()
    setInstallChoice(skill)
    dialogOpenings.current += 1
    setInstallOpen(true)
  }

  const runInstall = async () => {
    const skill = installChoice
    const store = useAppStore.getState()
    if (installingRef.current || !skill || store.selectedToolIds.length === 0) return
    const { installTarget, projectPath, selectedToolIds } = store
    if (installTarget === 'project' && !projectPath) {
      showToast(t('discover.selectProjectFirst'), 'warning')
      return
    }
    installingRef.current = true
    setInstallingId(skill.id)
    const opening = dialogOpenings.current
    try {
      if (installTarget === 'project' && projectPath) {
        await smartInstallSkillToProject(skill, projectPath, selectedToolIds)
        showToast(t('discover.installedToProject', { name: skill.name }), 'success')
      } else {
        await smartInstallSkill(skill, selectedToolIds)
        showToast(t('discover.installedToTools', { name: skill.name, count: selectedToolIds.length }), 'success')
      }
      try {
        useAppStore.getState().setTools(await detectTools())
      } catch (e) {
        console.error('Failed to refresh tools:', e)
      }
      // A dialog opened again since, for this skill or another, stays open.
      if (dialogOpenings.current === opening) setInstallOpen(false)
    } catch (e) {
      console.error('Install failed:', e)
      showToast(withFailureReason(t('discover.installFailed'), e), 'error')
    } finally {
      installingRef.current = false
      setInstallingId(null)
    }
  }

  const toggleSelectionMode = () => {
    const store = useAppStore.getState()
    if (store.selectionMode) store.clearSkillSelection()
    else store.setSelectionMode(true)
  }
  const toggleSkill = (skill: CatalogSkill) => useAppStore.getState().toggleSkillSelection(skill.id)

  const closeBatch = () => {
    const store = useAppStore.getState()
    store.clearSkillSelection()
    store.setSelectionMode(false)
  }

  const renderList = () => {
    if (currentCategory === KOL_CATEGORY && !hasText) {
      return <KolGrid kols={kols} loading={kolLoading} onPick={setPickedKol} onViewAll={() => openOnSite('/kol')} />
    }
    if (isLoading) {
      return (
        <div className="flex justify-center py-16 text-3xl" data-testid="list-loading">
          <Spinner />
        </div>
      )
    }
    if (onView.length === 0) {
      return <p className="py-16 text-center text-muted-foreground">{hasText ? t('discover.noSkillsFound') : t('discover.noSkillsAvailable')}</p>
    }
    const canLoadMore = !hasText && discoverPage < discoverTotalPages
    return (
      <div>
        {viewMode === 'grid' ? (
          <SkillGrid
            skills={onView}
            selectionMode={selectionMode}
            selectedIds={selectedSkillIds}
            onToggle={toggleSkill}
            onView={setViewedSkill}
            onInstall={openInstall}
            installingId={installingId}
          />
        ) : (
          <SkillList skills={onView} selectionMode={selectionMode} selectedIds={selectedSkillIds} onToggle={toggleSkill} onView={setViewedSkill} onInstall={openInstall} />
        )}
        <div className="mt-8 flex flex-col items-center gap-3">
          {canLoadMore && (
            <button type="button" className="btn btn-secondary disabled:cursor-not-allowed disabled:opacity-50" onClick={() => void loadMore()} disabled={loadingMore}>
              {loadingMore ? <LoaderCircle size={16} className="animate-spin" /> : <ChevronDown size={16} />}
              {loadingMore ? t('discover.loading') : t('discover.loadMore')}
            </button>
          )}
          <button
            type="button"
            className="flex items-center gap-2 text-sm font-semibold uppercase tracking-wider underline-offset-4 hover:underline"
            onClick={() => openOnSite(hasText ? `/skills?q=${encodeURIComponent(searchQuery)}` : '/skills')}
          >
            <ExternalLink size={14} />
            {hasText ? t('discover.viewAllResults') : t('discover.browseAll')}
          </button>
          <p className="text-xs uppercase tracking-wider text-muted-foreground" data-testid="showing-count">
            {t('discover.showingCount', { count: onView.length })}
            {!hasText && discoverTotalPages > 1 && ` (${t('discover.pageInfo', { page: discoverPage, total: discoverTotalPages })})`}
          </p>
        </div>
      </div>
    )
  }

  return (
    <div className="mx-auto max-w-7xl p-8">
      <header className="mb-6">
        <h1 className="text-3xl font-bold tracking-tight">{t('discover.title').toUpperCase()}</h1>
        <p className="mt-1 text-muted-foreground">{t('discover.subtitle')}</p>
      </header>

      <div className="relative mb-4">
        <Search size={18} className="pointer-events-none absolute left-4 top-1/2 -translate-y-1/2 text-muted-foreground" />
        <input
          type="text"
          className="input pl-11"
          value={searchQuery}
          onChange={(event) => setSearchQuery(event.target.value)}
          placeholder={t('discover.searchPlaceholder')}
          aria-label={t('common.search')}
        />
      </div>

      {!hasText && (
        <div className="mb-6 space-y-3">
          <div className="flex gap-2 overflow-x-auto pb-1" role="group" aria-label={t('discover.title')}>
            {CATEGORIES.map(({ id, labelKey }) => (
              <button
                key={id}
                type="button"
                aria-pressed={currentCategory === id}
                className={barButtonClass(currentCategory === id)}
                onClick={() => useAppStore.getState().setCurrentCategory(id)}
              >
                {t(labelKey)}
              </button>
            ))}
          </div>
          <div className="flex flex-wrap items-center justify-between gap-3">
            <div className="flex flex-wrap items-center gap-2" role="group" aria-label={t('discover.sortBy')}>
              <span className="flex items-center gap-1 text-xs font-semibold uppercase tracking-wider text-muted-foreground">
                <ArrowUpDown size={14} />
                {t('discover.sortBy')}
              </span>
              {SORTS.map(({ id, labelKey }) => (
                <button
                  key={id}
                  type="button"
                  aria-pressed={currentSortBy === id}
                  className={barButtonClass(currentSortBy === id)}
                  onClick={() => useAppStore.getState().setCurrentSortBy(id)}
                >
                  {t(labelKey)}
                </button>
              ))}
            </div>
            <div className="flex items-center gap-2">
              <button
                type="button"
                aria-pressed={selectionMode}
                title={selectionMode ? t('discover.exitSelectionMode') : t('discover.enterSelectionMode')}
                className={cn(barButtonClass(selectionMode), 'flex items-center gap-1.5')}
                onClick={toggleSelectionMode}
              >
                <SquareCheckBig size={14} />
                {t('discover.select')}
              </button>
              <button
                type="button"
                aria-pressed={viewMode === 'grid'}
                title={t('discover.gridView')}
                aria-label={t('discover.gridView')}
                className={barButtonClass(viewMode === 'grid')}
                onClick={() => setViewMode('grid')}
              >
                <LayoutGrid size={16} />
              </button>
              <button
                type="button"
                aria-pressed={viewMode === 'list'}
                title={t('discover.listView')}
                aria-label={t('discover.listView')}
                className={barButtonClass(viewMode === 'list')}
                onClick={() => setViewMode('list')}
              >
                <List size={16} />
              </button>
            </div>
          </div>
        </div>
      )}

      <section data-testid="discover-list">{renderList()}</section>

      {installOpen && installChoice && (
        <InstallSkillDialog skill={installChoice} installing={installingId !== null} onClose={() => setInstallOpen(false)} onInstall={() => void runInstall()} />
      )}

      <Suspense fallback={null}>
        {pickedKol && (
          <KolDetailModal
            kol={pickedKol}
            onClose={() => setPickedKol(null)}
            onInstallSkill={(skill) => {
              setPickedKol(null)
              openInstall(skill)
            }}
            onViewSkill={(skill) => {
              setPickedKol(null)
              setViewedSkill(skill)
            }}
          />
        )}
        {viewedSkill && <SkillDetailModal skill={viewedSkill} onClose={() => setViewedSkill(null)} />}
        {selectionMode && selectedSkillIds.length > 0 && <BatchInstallDialog skills={onView} onClose={closeBatch} />}
      </Suspense>
    </div>
  )
}

export default DiscoverPage
