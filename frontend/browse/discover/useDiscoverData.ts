// The Discover page's data: the remembered catalog listing, the author list and the search.
// The listing lives in the store, so a return to the page with the same category and sort
// shows it again without a request.
import { useCallback, useEffect, useRef, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { getCatalog, getKolList, searchSkills } from '@core/commands'
import { showToast, useAppStore } from '@core/store'
import type { KolProfile } from '@core/types'
import {
  KOL_CATEGORY,
  KOL_LIMIT,
  KOL_SORT,
  PAGE_SIZE,
  SEARCH_DELAY_MS,
  SEARCH_LIMIT,
  catalogFilter,
  readCatalogPage,
  readKolList,
} from './catalog'

function requestPage(page: number, category: string, sortBy: string) {
  const { category: cat, type } = catalogFilter(category)
  return getCatalog(page, PAGE_SIZE, cat, sortBy, type)
}

export function useDiscoverData() {
  const { t } = useTranslation()
  const tRef = useRef(t)
  tRef.current = t

  const currentCategory = useAppStore((s) => s.currentCategory)
  const currentSortBy = useAppStore((s) => s.currentSortBy)
  const searchQuery = useAppStore((s) => s.searchQuery)
  const lastCategory = useAppStore((s) => s.discoverLastCategory)
  const lastSortBy = useAppStore((s) => s.discoverLastSortBy)

  const [kols, setKols] = useState<KolProfile[]>([])
  const [kolLoading, setKolLoading] = useState(false)
  const [loadingMore, setLoadingMore] = useState(false)
  const loadingMoreRef = useRef(false)

  // Runs again whenever a reply lands (the remembered pair changes): a reply for a category the
  // user has since left leaves the pair unlike the current one, and the current one is asked for.
  useEffect(() => {
    if (searchQuery !== '') return
    const store = useAppStore.getState()
    if (store.catalogSkills.length > 0 && lastCategory === currentCategory && lastSortBy === currentSortBy) return

    if (currentCategory === KOL_CATEGORY) {
      setKolLoading(true)
      getKolList(KOL_LIMIT, 0, KOL_SORT)
        .then((reply) => setKols(readKolList(reply)))
        .catch((e) => {
          console.error('Failed to load KOL list:', e)
          showToast(tRef.current('discover.failedToLoadKols'), 'error')
        })
        .finally(() => setKolLoading(false))
      return
    }

    const category = currentCategory
    const sortBy = currentSortBy
    store.setDiscoverPage(1)
    store.setIsLoading(true)
    requestPage(1, category, sortBy)
      .then((reply) => {
        const { skills, totalPages } = readCatalogPage(reply)
        useAppStore.getState().setDiscoverListing({ skills, page: 1, totalPages, category, sortBy })
      })
      .catch((e) => {
        console.error('Failed to load catalog:', e)
        showToast(tRef.current('discover.failedToLoadCatalog'), 'error')
      })
      .finally(() => useAppStore.getState().setIsLoading(false))
  }, [currentCategory, currentSortBy, searchQuery, lastCategory, lastSortBy])

  useEffect(() => {
    const store = useAppStore.getState()
    if (searchQuery.trim() === '') {
      store.setSearchResults([])
      return
    }
    const timer = setTimeout(() => {
      const query = searchQuery
      useAppStore.getState().setIsLoading(true)
      searchSkills(query, SEARCH_LIMIT)
        .then((results) => {
          // A reply for a text the user has since changed would show the wrong results.
          if (useAppStore.getState().searchQuery === query) useAppStore.getState().setSearchResults(results)
        })
        .catch((e) => {
          console.error('Search failed:', e)
          showToast(tRef.current('discover.searchFailed'), 'error')
        })
        .finally(() => useAppStore.getState().setIsLoading(false))
    }, SEARCH_DELAY_MS)
    return () => clearTimeout(timer)
  }, [searchQuery])

  const loadMore = useCallback(async () => {
    const store = useAppStore.getState()
    if (loadingMoreRef.current || store.discoverPage >= store.discoverTotalPages) return
    loadingMoreRef.current = true
    setLoadingMore(true)
    const held = store.catalogSkills
    const page = store.discoverPage + 1
    const category = store.currentCategory
    const sortBy = store.currentSortBy
    try {
      const { skills, totalPages } = readCatalogPage(await requestPage(page, category, sortBy))
      useAppStore.getState().setDiscoverListing({ skills: [...held, ...skills], page, totalPages, category, sortBy })
    } catch (e) {
      console.error('Failed to load more:', e)
      showToast(tRef.current('discover.loadMoreFailed'), 'error')
    } finally {
      loadingMoreRef.current = false
      setLoadingMore(false)
    }
  }, [])

  return { kols, kolLoading, loadingMore, loadMore }
}
