// The front end's single store. Part of it persists in local storage; the two tokens never do:
// they live in the desktop's Secret Service through the host (see tokenVault).
import { create } from 'zustand'
import { persist, type PersistStorage, type StorageValue } from 'zustand/middleware'
import { checkCatalogSkills, checkCollections, checkFavorites, checkUserInfo, isRecord, textList } from './records'
import type { CatalogSkill, FavoriteEntry, SkillCollection, ToolInfo, UserInfo } from './types'

export const STORE_KEY = 'vantorel-desktop-storage'
export const STORE_VERSION = 0

export type Theme = 'dark' | 'light'
export type ToastType = 'success' | 'error' | 'warning' | 'info'
export type InstallTarget = 'personal' | 'project'

export interface ToastOptions {
  actionLabel?: string
  onAction?: () => void
  duration?: number
}

export interface ToastState extends ToastOptions {
  message: string
  type: ToastType
}

export interface SessionTokens {
  accessToken: string
  refreshToken: string
  expiresAt: number
}

// One listing of the catalog as a reply left it: pages 1 to `page`, and the filter it was asked for.
export interface DiscoverListing {
  skills: CatalogSkill[]
  page: number
  totalPages: number
  category: string
  sortBy: string
}

export interface AppState {
  theme: Theme
  isAuthenticated: boolean
  user: UserInfo | null
  accessToken: string | null
  refreshToken: string | null
  tokenExpiresAt: number | null
  favorites: FavoriteEntry[]
  collections: SkillCollection[]
  tools: ToolInfo[]
  selectedToolIds: string[]
  installTarget: InstallTarget
  projectPath: string | null
  searchQuery: string
  searchResults: CatalogSkill[]
  selectedSkillIds: string[]
  selectionMode: boolean
  catalogSkills: CatalogSkill[]
  currentCategory: string
  currentSortBy: string
  discoverPage: number
  discoverTotalPages: number
  discoverLastCategory: string
  discoverLastSortBy: string
  isLoading: boolean
  toast: ToastState | null
  toastMessage: string | null

  setTheme: (theme: Theme) => void
  login: (user: UserInfo, tokens: SessionTokens) => void
  updateTokens: (accessToken: string, expiresAt: number) => void
  logout: () => void
  setFavorites: (favorites: FavoriteEntry[]) => void
  setCollections: (collections: SkillCollection[]) => void
  setTools: (tools: ToolInfo[]) => void
  toggleToolSelection: (toolId: string) => void
  selectAllTools: () => void
  setInstallTarget: (target: InstallTarget) => void
  setProjectPath: (path: string | null) => void
  setSearchQuery: (query: string) => void
  setSearchResults: (results: CatalogSkill[]) => void
  toggleSkillSelection: (skillId: string) => void
  selectAllSkills: (ids: string[]) => void
  clearSkillSelection: () => void
  setSelectionMode: (on: boolean) => void
  setCatalogSkills: (skills: CatalogSkill[]) => void
  setCurrentCategory: (category: string) => void
  setCurrentSortBy: (sortBy: string) => void
  setDiscoverPage: (page: number) => void
  setDiscoverTotalPages: (pages: number) => void
  setDiscoverLastParams: (category: string, sortBy: string) => void
  // Writes the five paging fields in one change, so no reader sees a list with another listing's page count.
  setDiscoverListing: (listing: DiscoverListing) => void
  setIsLoading: (loading: boolean) => void
  showToast: (message: string, type?: ToastType, options?: ToastOptions) => void
  hideToast: () => void
  setToastMessage: (message: string | null) => void
}

// Written to local storage in this order. The tokens are persisted, but not here.
export const PERSISTED_KEYS = [
  'theme',
  'isAuthenticated',
  'user',
  'accessToken',
  'refreshToken',
  'tokenExpiresAt',
  'favorites',
  'collections',
  'selectedToolIds',
  'currentCategory',
  'currentSortBy',
  'discoverPage',
  'discoverTotalPages',
  'discoverLastCategory',
  'discoverLastSortBy',
  'installTarget',
  'projectPath',
] as const satisfies readonly (keyof AppState)[]

type PlainKey = Exclude<(typeof PERSISTED_KEYS)[number], 'accessToken' | 'refreshToken'>
const SECRET_KEYS = new Set<string>(['accessToken', 'refreshToken'])
const PLAIN_KEYS = PERSISTED_KEYS.filter((k): k is PlainKey => !SECRET_KEYS.has(k))

export function applyThemeClass(theme: string): void {
  if (typeof document === 'undefined') return
  document.documentElement.classList.toggle('dark', theme === 'dark')
}

// Tokens found in an old plain value, waiting to be moved into the Secret Service.
let legacyTokens: { accessToken: string | null; refreshToken: string | null } | null = null

export function takeLegacyTokens() {
  const found = legacyTokens
  legacyTokens = null
  return found
}

// The text last read or written: a write that would not change it is skipped, so frequent changes
// outside the persisted subset (search results, loading flags) cost no storage writes.
let lastText: string | null = null

// Local storage that never throws: a store without storage keeps working in memory.
const safeStorage: PersistStorage<Partial<AppState>> = {
  getItem(name) {
    let text: string | null
    try {
      text = window.localStorage.getItem(name)
    } catch {
      return null
    }
    lastText = text
    if (text === null) return null
    try {
      return JSON.parse(text) as StorageValue<Partial<AppState>>
    } catch {
      return null
    }
  },
  setItem(name, value) {
    const text = JSON.stringify(value)
    if (text === lastText) return
    try {
      window.localStorage.setItem(name, text)
      lastText = text
    } catch {
      // storage full or unavailable: keep going in memory
    }
  },
  removeItem(name) {
    try {
      window.localStorage.removeItem(name)
    } catch {
      // ignore
    }
  },
}

const SIGNED_OUT = {
  isAuthenticated: false,
  user: null,
  accessToken: null,
  refreshToken: null,
  tokenExpiresAt: null,
  favorites: [],
  collections: [],
} satisfies Partial<AppState>

function plainSubset(state: AppState): Partial<AppState> {
  return Object.fromEntries(PLAIN_KEYS.map((k) => [k, state[k]])) as Partial<AppState>
}

const isText = (value: unknown) => typeof value === 'string'
const isPage = (value: unknown) => typeof value === 'number' && Number.isInteger(value) && value >= 1

// How each stored field is read back: its value as the store holds it, or undefined for one of the
// wrong shape (written by an older version, or damaged), which then keeps its default.
const RESTORE: { [K in PlainKey]: (value: unknown) => AppState[K] | undefined } = {
  theme: (v) => (v === 'dark' || v === 'light' ? v : undefined),
  isAuthenticated: (v) => (typeof v === 'boolean' ? v : undefined),
  user: (v) => (v === null ? null : (checkUserInfo(v) ?? undefined)),
  tokenExpiresAt: (v) => (v === null || (typeof v === 'number' && Number.isFinite(v)) ? v : undefined),
  favorites: (v) => (Array.isArray(v) ? checkFavorites(v) : undefined),
  collections: (v) => (Array.isArray(v) ? checkCollections(v) : undefined),
  selectedToolIds: (v) => (Array.isArray(v) ? textList(v) : undefined),
  currentCategory: (v) => (isText(v) ? (v as string) : undefined),
  currentSortBy: (v) => (isText(v) ? (v as string) : undefined),
  discoverPage: (v) => (isPage(v) ? (v as number) : undefined),
  discoverTotalPages: (v) => (isPage(v) ? (v as number) : undefined),
  discoverLastCategory: (v) => (isText(v) ? (v as string) : undefined),
  discoverLastSortBy: (v) => (isText(v) ? (v as string) : undefined),
  installTarget: (v) => (v === 'personal' || v === 'project' ? v : undefined),
  projectPath: (v) => (v === null || isText(v) ? (v as string | null) : undefined),
}

/** The persisted fields of a stored state that have the right shape; the others are left out. */
export function restorePersisted(persisted: Record<string, unknown>): Partial<AppState> {
  const restored: Record<string, unknown> = {}
  for (const key of PLAIN_KEYS) {
    if (!(key in persisted)) continue
    const value = RESTORE[key](persisted[key])
    if (value !== undefined) restored[key] = value
  }
  return restored as Partial<AppState>
}

export const useAppStore = create<AppState>()(
  persist(
    (set, get) => ({
      theme: 'dark',
      ...SIGNED_OUT,
      tools: [],
      selectedToolIds: [],
      installTarget: 'personal',
      projectPath: null,
      searchQuery: '',
      searchResults: [],
      selectedSkillIds: [],
      selectionMode: false,
      catalogSkills: [],
      currentCategory: 'all',
      currentSortBy: 'popular',
      discoverPage: 1,
      discoverTotalPages: 1,
      discoverLastCategory: 'all',
      discoverLastSortBy: 'popular',
      isLoading: false,
      toast: null,
      toastMessage: null,

      setTheme: (theme) => {
        applyThemeClass(theme)
        set({ theme })
      },
      login: (user, tokens) =>
        set({
          isAuthenticated: true,
          user: checkUserInfo(user) ?? {},
          accessToken: tokens.accessToken,
          refreshToken: tokens.refreshToken,
          tokenExpiresAt: tokens.expiresAt,
        }),
      updateTokens: (accessToken, expiresAt) => set({ accessToken, tokenExpiresAt: expiresAt }),
      logout: () => set({ ...SIGNED_OUT }),
      setFavorites: (favorites) => set({ favorites: checkFavorites(favorites) }),
      setCollections: (collections) => set({ collections: checkCollections(collections) }),
      setTools: (tools) => set({ tools }),
      toggleToolSelection: (toolId) => {
        const ids = get().selectedToolIds
        set({ selectedToolIds: ids.includes(toolId) ? ids.filter((id) => id !== toolId) : [...ids, toolId] })
      },
      selectAllTools: () => set({ selectedToolIds: get().tools.filter((t) => t.installed).map((t) => t.id) }),
      setInstallTarget: (installTarget) => set({ installTarget }),
      setProjectPath: (projectPath) => set({ projectPath }),
      setSearchQuery: (searchQuery) => set({ searchQuery }),
      setSearchResults: (searchResults) => set({ searchResults: checkCatalogSkills(searchResults) }),
      toggleSkillSelection: (skillId) => {
        const ids = get().selectedSkillIds
        set({ selectedSkillIds: ids.includes(skillId) ? ids.filter((id) => id !== skillId) : [...ids, skillId] })
      },
      selectAllSkills: (selectedSkillIds) => set({ selectedSkillIds }),
      clearSkillSelection: () => set({ selectedSkillIds: [], selectionMode: false }),
      setSelectionMode: (selectionMode) => set({ selectionMode, selectedSkillIds: [] }),
      setCatalogSkills: (catalogSkills) => set({ catalogSkills: checkCatalogSkills(catalogSkills) }),
      setCurrentCategory: (currentCategory) => set({ currentCategory }),
      setCurrentSortBy: (currentSortBy) => set({ currentSortBy }),
      setDiscoverPage: (discoverPage) => set({ discoverPage }),
      setDiscoverTotalPages: (discoverTotalPages) => set({ discoverTotalPages }),
      setDiscoverLastParams: (discoverLastCategory, discoverLastSortBy) =>
        set({ discoverLastCategory, discoverLastSortBy }),
      setDiscoverListing: ({ skills, page, totalPages, category, sortBy }) =>
        set({
          catalogSkills: checkCatalogSkills(skills),
          discoverPage: page,
          discoverTotalPages: totalPages,
          discoverLastCategory: category,
          discoverLastSortBy: sortBy,
        }),
      setIsLoading: (isLoading) => set({ isLoading }),
      showToast: (message, type = 'success', options = {}) => {
        const toast: ToastState = { message, type }
        if (options.actionLabel !== undefined) toast.actionLabel = options.actionLabel
        if (options.onAction !== undefined) toast.onAction = options.onAction
        if (options.duration !== undefined) toast.duration = options.duration
        set({ toast })
      },
      hideToast: () => set({ toast: null }),
      setToastMessage: (toastMessage) => set({ toastMessage }),
    }),
    {
      name: STORE_KEY,
      version: STORE_VERSION,
      storage: safeStorage,
      partialize: plainSubset,
      merge: (persisted, current) => {
        if (!isRecord(persisted)) return current
        if (typeof persisted.accessToken === 'string' || typeof persisted.refreshToken === 'string') {
          legacyTokens = {
            accessToken: typeof persisted.accessToken === 'string' ? persisted.accessToken : null,
            refreshToken: typeof persisted.refreshToken === 'string' ? persisted.refreshToken : null,
          }
        }
        return { ...current, ...restorePersisted(persisted) }
      },
      onRehydrateStorage: () => (state) => applyThemeClass(state?.theme ?? 'dark'),
    },
  ),
)

// Applies the theme even when there was nothing to load, and writes what was loaded back at once:
// later changes outside the persisted subset then leave the stored text alone.
applyThemeClass(useAppStore.getState().theme)
safeStorage.setItem(STORE_KEY, { state: plainSubset(useAppStore.getState()), version: STORE_VERSION })

export function showToast(message: string, type: ToastType = 'success', options?: ToastOptions): void {
  useAppStore.getState().showToast(message, type, options)
}
