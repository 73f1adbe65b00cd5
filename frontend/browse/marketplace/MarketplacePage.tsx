import { useCallback, useEffect, useMemo, useRef, useState } from 'react'
import { ArrowUpDown, Clock, Filter, Image, LoaderCircle, RefreshCw, Search, Store, Tag } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { listPublicSkills, type PublicSkill } from '../../core/api/contentApi'
import { useSignIn } from '../../core/api/useSignIn'
import { smartInstallSkillToProject } from '../../core/api/smartInstall'
import { withFailureReason } from '../../core/api/installFailure'
import { detectTools, installSkill } from '../../core/commands'
import { SignInCodeDialog } from '../../core/components/SignInCodeDialog'
import { SkillCard } from '../../core/components/SkillCard'
import { Select } from '../../core/components/ui/select'
import { VirtualGrid } from '../../core/components/virtualWindow'
import { cn } from '../../core/lib/utils'
import { useAppStore } from '../../core/store'
import { whenTokensReady } from '../../core/tokenVault'
import { MarketplacePreview } from './MarketplacePreview'
import { CATEGORIES, SORTS, PAGE_SIZE, cardPath, listingQuery, pageNumbers, personalFolderName, stripNumbers, toCatalogSkill } from './marketplace'
import { formatNumber } from '../../core/lib/format'

const SETTLE_MS = 300

// A text field's value once typing has paused, trimmed.
function useSettled(value: string, onSettled: (settled: string) => void) {
  const latest = useRef(onSettled)
  latest.current = onSettled
  const first = useRef(true)
  useEffect(() => {
    if (first.current) {
      first.current = false
      return
    }
    const timer = setTimeout(() => latest.current(value.trim()), SETTLE_MS)
    return () => clearTimeout(timer)
  }, [value])
}

const SELECT_CLASS = 'input w-full bg-background text-foreground'

function useTokensReady(): boolean {
  const [ready, setReady] = useState(false)
  useEffect(() => {
    let live = true
    void whenTokensReady()
      .catch(() => {})
      .then(() => live && setReady(true))
    return () => {
      live = false
    }
  }, [])
  return ready
}

export function MarketplacePage() {
  const isAuthenticated = useAppStore((s) => s.isAuthenticated)
  const accessToken = useAppStore((s) => s.accessToken)
  const tokensReady = useTokensReady()

  useEffect(() => {
    detectTools()
      .then((tools) => useAppStore.getState().setTools(tools))
      .catch((e) => console.error('Failed to detect tools:', e))
  }, [])

  if (isAuthenticated && !tokensReady) {
    return (
      <div className="flex h-full items-center justify-center" role="status">
        <LoaderCircle size={32} className="animate-spin" aria-hidden="true" />
      </div>
    )
  }
  if (!isAuthenticated || !accessToken) return <SignInScreen />
  return <Listing accessToken={accessToken} />
}

function SignInScreen() {
  const { t } = useTranslation()
  const texts = useMemo(
    () => ({
      openFailed: t('marketplacePage.openBrowserFailed'),
      welcome: (name: string) => t('marketplacePage.welcome', { name }),
      userFallback: t('marketplacePage.userFallback'),
      loginFailed: t('marketplacePage.loginFailed'),
      userInfoFailed: t('marketplacePage.failedToGetUserInfo'),
    }),
    [t],
  )
  const signIn = useSignIn(texts)
  // "I already have a code" opens the dialog without the browser.
  const [codeOnly, setCodeOnly] = useState(false)
  const session = useMemo(
    () => ({
      ...signIn,
      cancel: () => {
        signIn.cancel()
        setCodeOnly(false)
      },
    }),
    [signIn],
  )
  return (
    <div className="flex h-full items-center justify-center p-8">
      <div className="max-w-lg text-center">
        <span className="mb-4 inline-flex items-center gap-2 border-2 border-foreground px-3 py-1 text-sm font-semibold">
          <Store size={16} aria-hidden="true" />
          {t('marketplacePage.title')}
        </span>
        <h1 className="mb-3 text-2xl font-bold">{t('marketplacePage.signInTitle')}</h1>
        <p className="mb-6 text-muted-foreground">{t('marketplacePage.signInDesc')}</p>
        <div className="flex justify-center gap-3">
          <button type="button" className="btn btn-primary" onClick={() => void signIn.open()}>
            {t('marketplacePage.startSignIn')}
          </button>
          <button type="button" className="btn btn-secondary" onClick={() => setCodeOnly(true)}>
            {t('marketplacePage.haveCode')}
          </button>
        </div>
      </div>
      {(signIn.dialogOpen || codeOnly) && (
        <SignInCodeDialog
          session={session}
          title={t('marketplacePage.loginCodeTitle')}
          description={t('marketplacePage.loginCodeDesc')}
          placeholder={t('marketplacePage.loginCodePlaceholder')}
          submitLabel={t('marketplacePage.submit')}
          busyLabel={t('marketplacePage.signingIn')}
          cancelLabel={t('common.cancel')}
        />
      )}
    </div>
  )
}

function Listing({ accessToken }: { accessToken: string }) {
  const { t } = useTranslation()
  const [searchText, setSearchText] = useState('')
  const [q, setQ] = useState('')
  const [tagText, setTagText] = useState('')
  const [tag, setTag] = useState('')
  const [category, setCategory] = useState('all')
  const [sort, setSort] = useState('published_at_desc')
  const [coverOnly, setCoverOnly] = useState(false)
  const [page, setPage] = useState(1)
  const [pageSize, setPageSize] = useState(PAGE_SIZE)
  const [total, setTotal] = useState(0)
  const [entries, setEntries] = useState<PublicSkill[]>([])
  const [loading, setLoading] = useState(false)
  const [error, setError] = useState<string | null>(null)
  const [refresh, setRefresh] = useState(0)
  const [previewed, setPreviewed] = useState<PublicSkill | null>(null)
  const [installingId, setInstallingId] = useState<string | null>(null)
  // One install at a time for the whole page, whichever preview started it.
  const installingRef = useRef(false)

  // A filter change shows page 1 of the new listing, in one request; blanks typed around the
  // same text change nothing.
  useSettled(searchText, (v) => {
    if (v === q) return
    setQ(v)
    setPage(1)
  })
  useSettled(tagText, (v) => {
    if (v === tag) return
    setTag(v)
    setPage(1)
  })

  const latest = useRef(0)
  useEffect(() => {
    const request = ++latest.current
    setLoading(true)
    setError(null)
    void (async () => {
      try {
        await whenTokensReady().catch(() => {})
        const reply = await listPublicSkills(accessToken, listingQuery({ page, pageSize, q, category, tag, coverOnly, sort }))
        if (request !== latest.current) return
        const numbers = pageNumbers(reply)
        setEntries(reply.skills ?? [])
        setPage(numbers.page)
        setPageSize(numbers.pageSize)
        setTotal(numbers.total)
      } catch (e) {
        if (request !== latest.current) return
        console.error('Failed to load marketplace:', e)
        setEntries([])
        setError(e instanceof Error ? e.message : String(e))
        useAppStore.getState().showToast(t('marketplacePage.failedToLoad'), 'error')
      } finally {
        if (request === latest.current) setLoading(false)
      }
    })()
  }, [accessToken, page, pageSize, q, tag, category, coverOnly, sort, refresh, t])

  const { totalPages, shown } = stripNumbers(page, pageSize, total, entries.length)

  const install = useCallback(
    async (skill: PublicSkill, text: string) => {
      if (installingRef.current || !text) return
      const { selectedToolIds, installTarget, projectPath, showToast } = useAppStore.getState()
      if (selectedToolIds.length === 0) {
        showToast(t('marketplacePage.selectToolWarning'), 'warning')
        return
      }
      // A project install never falls back to the personal folders.
      if (installTarget === 'project' && !projectPath) {
        showToast(t('marketplacePage.selectProjectFirst'), 'warning')
        return
      }
      installingRef.current = true
      setInstallingId(skill.id)
      try {
        if (installTarget === 'project' && projectPath) {
          await smartInstallSkillToProject({ ...toCatalogSkill(skill), skill_md_raw: text }, projectPath, selectedToolIds)
          showToast(t('marketplacePage.installedToProject', { name: skill.name }), 'success')
        } else {
          await installSkill(text, personalFolderName(skill), selectedToolIds)
          showToast(t('marketplacePage.installedToTools', { name: skill.name, count: selectedToolIds.length }), 'success')
        }
        try {
          useAppStore.getState().setTools(await detectTools())
        } catch (e) {
          console.error('Failed to detect tools:', e)
        }
      } catch (e) {
        console.error('Installation failed:', e)
        showToast(withFailureReason(t('marketplacePage.installFailed'), e), 'error')
      } finally {
        installingRef.current = false
        setInstallingId(null)
      }
    },
    [t],
  )

  return (
    <div className="mx-auto max-w-6xl space-y-6 p-6">
      <header className="flex flex-wrap items-end justify-between gap-4">
        <div>
          <span className="mb-2 inline-flex items-center gap-2 border-2 border-foreground px-3 py-1 text-sm font-semibold">
            <Store size={16} aria-hidden="true" />
            {t('marketplacePage.title')}
          </span>
          <h1 className="text-3xl font-bold">{t('marketplacePage.subtitle')}</h1>
          <p className="text-muted-foreground">{t('marketplacePage.subtitleDesc')}</p>
        </div>
        <div className="flex items-end gap-4">
          <div className="text-right">
            <div className="text-3xl font-bold" data-testid="marketplace-total">
              {formatNumber(total)}
            </div>
            <div className="swiss-label">{t('marketplacePage.skillsAvailable')}</div>
          </div>
          <button type="button" className="btn btn-secondary flex items-center gap-2" onClick={() => setRefresh((n) => n + 1)}>
            <RefreshCw size={16} aria-hidden="true" />
            {t('common.refresh')}
          </button>
        </div>
      </header>

      {/* Each filter keeps the width its placeholder or choices need, and the row wraps before
          squeezing one below it. */}
      <div className="flex flex-wrap items-end gap-4">
        <label className="relative block min-w-0 flex-[1_1_14rem]">
          <span className="sr-only">{t('marketplacePage.searchPlaceholder')}</span>
          <Search size={16} className="absolute left-3 top-1/2 -translate-y-1/2 text-muted-foreground" aria-hidden="true" />
          <input className="input w-full pl-9" placeholder={t('marketplacePage.searchPlaceholder')} value={searchText} onChange={(e) => setSearchText(e.target.value)} />
        </label>
        <div className="flex min-w-0 flex-[1_1_15.5rem] gap-2">
          <label className="relative block min-w-0 flex-1">
            <span className="sr-only">{t('marketplacePage.tagPlaceholder')}</span>
            <Tag size={16} className="absolute left-3 top-1/2 -translate-y-1/2 text-muted-foreground" aria-hidden="true" />
            <input className="input w-full pl-9" placeholder={t('marketplacePage.tagPlaceholder')} value={tagText} onChange={(e) => setTagText(e.target.value)} />
          </label>
          <button
            type="button"
            aria-pressed={coverOnly}
            className={cn('flex items-center gap-1 border-2 border-foreground px-3 text-sm', coverOnly ? 'bg-foreground text-background' : 'bg-background')}
            onClick={() => {
              setCoverOnly((on) => !on)
              setPage(1)
            }}
          >
            <Image size={14} aria-hidden="true" />
            {t('marketplacePage.coverOnly')}
          </button>
        </div>
        <label className="block min-w-0 flex-[1_1_12rem]">
          <span className="swiss-label mb-1 flex items-center gap-1">
            <Filter size={12} aria-hidden="true" />
            {t('marketplacePage.category')}
          </span>
          <Select
            className={SELECT_CLASS}
            value={category}
            onChange={(e) => {
              setCategory(e.target.value)
              setPage(1)
            }}
          >
            {CATEGORIES.map(([id, key]) => (
              <option key={id} value={id}>
                {t(`marketplacePage.categories.${key}`)}
              </option>
            ))}
          </Select>
        </label>
        <label className="block min-w-0 flex-[1_1_12rem]">
          <span className="swiss-label mb-1 flex items-center gap-1">
            <ArrowUpDown size={12} aria-hidden="true" />
            {t('marketplacePage.sortLabel')}
          </span>
          <Select
            className={SELECT_CLASS}
            value={sort}
            onChange={(e) => {
              setSort(e.target.value)
              setPage(1)
            }}
          >
            {SORTS.map(([id, key]) => (
              <option key={id} value={id}>
                {t(`marketplacePage.sort.${key}`)}
              </option>
            ))}
          </Select>
        </label>
      </div>

      <div className="flex items-center justify-between text-sm text-muted-foreground">
        {/* Heads the cards below, whose titles are one level down. */}
        <h2 data-testid="marketplace-strip">{t('marketplacePage.showing', { showing: shown, total, page, totalPages })}</h2>
        <span className="flex items-center gap-1">
          <Clock size={14} aria-hidden="true" />
          {t('marketplacePage.autoRefreshDisabled')}
        </span>
      </div>

      {error && <div className="border-2 border-red-500 p-3 text-sm text-red-600 dark:text-red-400" role="alert">{error}</div>}

      {loading ? (
        <div className="flex justify-center py-16" role="status">
          <LoaderCircle size={32} className="animate-spin" aria-hidden="true" />
        </div>
      ) : entries.length === 0 ? (
        <p className="border-2 border-border p-8 text-center text-muted-foreground">{t('marketplacePage.noSkills')}</p>
      ) : (
        <EntryGrid entries={entries} installingId={previewed && installingId === previewed.id ? installingId : null} onPreview={setPreviewed} />
      )}

      {entries.length > 0 && (
        <nav className="flex items-center justify-between" aria-label={t('marketplacePage.pageOf', { page, totalPages })}>
          <span className="text-sm text-muted-foreground">{t('marketplacePage.pageOf', { page, totalPages })}</span>
          <div className="flex gap-2">
            <button type="button" className="btn btn-secondary" disabled={page <= 1} onClick={() => setPage((p) => Math.max(1, p - 1))}>
              {t('marketplacePage.prev')}
            </button>
            <button type="button" className="btn btn-primary" disabled={page >= totalPages} onClick={() => setPage((p) => Math.min(totalPages, p + 1))}>
              {t('marketplacePage.next')}
            </button>
          </div>
        </nav>
      )}

      {previewed && (
        <MarketplacePreview
          key={previewed.id}
          skill={previewed}
          accessToken={accessToken}
          onClose={() => setPreviewed(null)}
          installingId={installingId}
          onInstall={(skill, text) => void install(skill, text)}
        />
      )}
    </div>
  )
}

// Cards a row's pitch apart, assumed until the first ones are drawn and measured.
const CARD_PITCH = 330

// The listing's cards, drawn as their rows come into view.
function EntryGrid({ entries, installingId, onPreview }: { entries: PublicSkill[]; installingId: string | null; onPreview: (entry: PublicSkill) => void }) {
  const { t } = useTranslation()
  return (
    <VirtualGrid items={entries} pitch={CARD_PITCH} className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3" data-testid="marketplace-grid">
      {(entry) => (
        <SkillCard
          key={entry.id}
          skill={toCatalogSkill(entry)}
          meta={{ coverUrl: entry.coverUrl ?? undefined, views: entry.views, downloads: entry.downloads, ownerName: entry.ownerName || t('marketplacePage.ownerFallback') }}
          showPreviewButton
          customUrl={cardPath(entry.slug)}
          installing={installingId === entry.id}
          onView={() => onPreview(entry)}
          onInstall={() => onPreview(entry)}
        />
      )}
    </VirtualGrid>
  )
}

export default MarketplacePage
