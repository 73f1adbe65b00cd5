// The Ctrl/Cmd+K palette: quick actions to the main routes, or live catalog matches that hand
// the text to the Discover page's fuller search.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react'
import { ArrowRight, CirclePlus, Folder, Heart, LoaderCircle, Package, RefreshCw, Search, Settings, X, type LucideIcon } from 'lucide-react'
import { useNavigate } from 'react-router-dom'
import { useTranslation } from 'react-i18next'
import { searchSkills } from '@core/commands'
import { useDialogFocus } from '@core/components/ui/useDialogFocus'
import { useVirtualWindow } from '@core/components/virtualWindow'
import { cn } from '@core/lib/utils'
import { showToast, useAppStore } from '@core/store'
import type { SearchDialogProps } from '@core/shell/parts'
import type { CatalogSkill } from '@core/types'
import { Backdrop } from '@core/components/ui/backdrop'

export const SEARCH_DELAY_MS = 200
export const SEARCH_LIMIT = 5
export const FOCUS_DELAY_MS = 50

export interface QuickAction {
  id: string
  path: string
  icon: LucideIcon
  labelKey: string
  authRequired?: true
}

export const quickActions: QuickAction[] = [
  { id: 'discover', path: '/', icon: Search, labelKey: 'nav.discover' },
  { id: 'create', path: '/create', icon: CirclePlus, labelKey: 'nav.create' },
  { id: 'favorites', path: '/favorites', icon: Heart, labelKey: 'nav.favorites', authRequired: true },
  { id: 'collections', path: '/collections', icon: Folder, labelKey: 'nav.collections', authRequired: true },
  { id: 'installed', path: '/installed', icon: Package, labelKey: 'nav.installed' },
  { id: 'sync', path: '/sync', icon: RefreshCw, labelKey: 'nav.sync' },
  { id: 'settings', path: '/settings', icon: Settings, labelKey: 'nav.settings' },
]

type Row = { kind: 'action'; action: QuickAction } | { kind: 'skill'; skill: CatalogSkill }

export function SearchDialog({ open, onClose }: SearchDialogProps) {
  const { t } = useTranslation()
  const navigate = useNavigate()
  const isAuthenticated = useAppStore((s) => s.isAuthenticated)
  const [query, setQuery] = useState('')
  const [results, setResults] = useState<CatalogSkill[]>([])
  const [searching, setSearching] = useState(false)
  const [highlight, setHighlight] = useState(0)
  const inputRef = useRef<HTMLInputElement>(null)
  const panel = useRef<HTMLDivElement>(null)
  // Escape is the field's own key (below): after a click outside the field it does nothing.
  // The field takes the focus a moment after opening; until then the dialog holds it.
  useDialogFocus(panel, { open, focusFirst: false })
  const tRef = useRef(t)
  tRef.current = t

  useEffect(() => {
    if (!open) return
    setQuery('')
    setResults([])
    setHighlight(0)
    const timer = setTimeout(() => inputRef.current?.focus(), FOCUS_DELAY_MS)
    return () => clearTimeout(timer)
  }, [open])

  useEffect(() => {
    if (query.trim() === '') {
      setResults([])
      setHighlight(0)
      return
    }
    const timer = setTimeout(() => {
      setSearching(true)
      searchSkills(query, SEARCH_LIMIT)
        .then((found) => {
          setResults(found)
          setHighlight(0)
        })
        .catch((e) => {
          console.error('Search failed:', e)
          showToast(tRef.current('searchDialog.searchFailed'), 'error')
        })
        .finally(() => setSearching(false))
    }, SEARCH_DELAY_MS)
    return () => clearTimeout(timer)
  }, [query])

  if (!open) return null

  const trimmed = query.trim()
  const rows: Row[] =
    trimmed !== ''
      ? results.map((skill) => ({ kind: 'skill', skill }))
      : quickActions.filter((a) => !a.authRequired || isAuthenticated).map((action) => ({ kind: 'action', action }))

  const searchOnDiscover = () => {
    useAppStore.getState().setSearchQuery(query)
    navigate('/')
    onClose()
  }
  const choose = (row: Row) => {
    if (row.kind === 'action') {
      navigate(row.action.path)
      onClose()
    } else {
      searchOnDiscover()
    }
  }

  const onKeyDown = (event: KeyboardEvent) => {
    switch (event.key) {
      case 'ArrowDown':
        event.preventDefault()
        setHighlight((i) => Math.min(i + 1, Math.max(rows.length - 1, 0)))
        break
      case 'ArrowUp':
        event.preventDefault()
        setHighlight((i) => Math.max(i - 1, 0))
        break
      case 'Enter': {
        event.preventDefault()
        const row = rows[highlight]
        if (row) choose(row)
        else if (trimmed !== '') searchOnDiscover()
        break
      }
      case 'Escape':
        onClose()
        break
    }
  }

  const rowClass = (on: boolean) =>
    cn('flex w-full items-center gap-3 border-l-4 px-4 py-3 text-left', on ? 'border-foreground bg-secondary' : 'border-transparent hover:bg-secondary')

  const list = () => {
    if (trimmed !== '' && results.length === 0 && !searching) {
      return (
        <div className="px-4 py-10 text-center text-muted-foreground">
          <p>
            {t('common.search')} "{query}"
          </p>
          <p className="mt-1 text-sm">{t('searchDialog.pressEnter')}</p>
        </div>
      )
    }
    if (trimmed !== '') {
      return <ResultRows results={results} highlight={highlight} rowClass={rowClass} onChoose={searchOnDiscover} />
    }
    return (
      <div className="py-2">
        <div className="swiss-label px-4 py-2">{t('searchDialog.quickActions')}</div>
        <ul>
          {rows.map((row, i) => {
            if (row.kind !== 'action') return null
            const Icon = row.action.icon
            return (
              <li key={row.action.id}>
                <button type="button" tabIndex={-1} className={rowClass(i === highlight)} onClick={() => choose(row)} data-testid="quick-action">
                  <Icon size={18} className="shrink-0 text-muted-foreground" />
                  <span className="flex-1 text-sm font-semibold uppercase tracking-wider">{t(row.action.labelKey)}</span>
                  <ArrowRight size={16} className="shrink-0 text-muted-foreground" />
                </button>
              </li>
            )
          })}
        </ul>
      </div>
    )
  }

  return (
    <Backdrop className="bg-black/50" data-testid="search-backdrop">
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label={t('common.search')}
        onKeyDown={onKeyDown}
        className="mx-auto mt-[15vh] w-[calc(100%-2rem)] max-w-xl border-2 border-foreground bg-background shadow-2xl"
      >
        <div className="flex items-center gap-3 border-b-2 border-foreground px-4 py-3">
          <Search size={20} className="shrink-0 text-muted-foreground" />
          <input
            ref={inputRef}
            type="text"
            value={query}
            onChange={(event) => setQuery(event.target.value)}
            placeholder={`${t('common.search')}...`}
            aria-label={t('common.search')}
            className="min-w-0 flex-1 bg-transparent text-lg outline-none"
          />
          {searching && <LoaderCircle size={18} className="shrink-0 animate-spin" data-testid="search-spinner" />}
          <button type="button" onClick={onClose} aria-label={t('common.close')} title={t('common.close')} className="shrink-0 p-1 hover:bg-secondary">
            <X size={18} />
          </button>
        </div>
        <div className="max-h-[60vh] overflow-y-auto">{list()}</div>
        <div className="flex items-center gap-4 border-t-2 border-foreground bg-secondary px-4 py-2 text-xs text-muted-foreground">
          <Hint keyCap="↑↓" label={t('searchDialog.navigate')} />
          <Hint keyCap="↵" label={t('searchDialog.select')} />
          <Hint keyCap="esc" label={t('searchDialog.close')} />
        </div>
      </div>
    </Backdrop>
  )
}

// Result rows drawn as they come into view; the highlighted one is kept in view.
const RESULT_PITCH = 66

function ResultRows({
  results,
  highlight,
  rowClass,
  onChoose,
}: {
  results: CatalogSkill[]
  highlight: number
  rowClass: (on: boolean) => string
  onChoose: () => void
}) {
  const view = useVirtualWindow<HTMLUListElement>({ count: results.length, pitch: RESULT_PITCH })
  const { scrollToIndex } = view
  useEffect(() => scrollToIndex(highlight), [highlight, scrollToIndex])
  return (
    <ul ref={view.ref} style={{ paddingTop: view.padTop, paddingBottom: view.padBottom }}>
      {results.slice(view.start, view.end).map((skill, i) => (
        <li key={skill.id}>
          <button type="button" tabIndex={-1} className={rowClass(view.start + i === highlight)} onClick={onChoose} data-testid="search-result">
            <span className="min-w-0 flex-1">
              <span className="block truncate font-bold">{skill.name}</span>
              <span className="block truncate text-sm text-muted-foreground">{skill.description}</span>
            </span>
            <ArrowRight size={16} className="shrink-0 text-muted-foreground" />
          </button>
        </li>
      ))}
    </ul>
  )
}

function Hint({ keyCap, label }: { keyCap: string; label: string }) {
  return (
    <span className="flex items-center gap-1.5">
      <kbd className="bg-foreground px-1.5 py-0.5 font-bold text-background">{keyCap}</kbd>
      {label}
    </span>
  )
}

export default SearchDialog
