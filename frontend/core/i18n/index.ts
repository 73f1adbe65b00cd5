// Texts of both languages, one JSON file per group per language, gathered at build time.
// A group may also be split over "<group>.<part>.json" files, merged into one tree.
import i18n from 'i18next'
import { initReactI18next } from 'react-i18next'
import { formatNumber } from '../lib/format'

export const LANGUAGE_KEY = 'vantorel-language'
export type Language = 'en' | 'zh'

type Tree = Record<string, unknown>

// The core's texts, and those each browsing or workspace feature keeps beside itself.
const files = import.meta.glob<Tree>(
  ['./locales/*/*.json', '../../browse/**/locales/*/*.json', '../../workspace/**/locales/*/*.json'],
  { eager: true, import: 'default' },
)

function mergeTrees(into: Tree, from: Tree): Tree {
  const out: Tree = { ...into }
  for (const [key, value] of Object.entries(from)) {
    const existing = out[key]
    out[key] =
      existing && typeof existing === 'object' && value && typeof value === 'object'
        ? mergeTrees(existing as Tree, value as Tree)
        : value
  }
  return out
}

function collect(): Record<string, Tree> {
  const resources: Record<string, Tree> = { en: {}, zh: {} }
  for (const [path, tree] of Object.entries(files)) {
    const match = /\/locales\/([^/]+)\/([^/.]+)(?:\.[^/]+)?\.json$/.exec(path)
    if (!match) continue
    const [, lang, group] = match
    resources[lang] ??= {}
    resources[lang][group] = mergeTrees((resources[lang][group] as Tree) ?? {}, tree)
  }
  return resources
}

export const i18nResources = collect()

function readStoredLanguage(): string | null {
  try {
    return window.localStorage.getItem(LANGUAGE_KEY)
  } catch {
    return null
  }
}

// A stored choice wins; then any Chinese browser tag; else English.
export function detectLanguage(stored: string | null, browserLanguage: string | undefined): string {
  if (stored) return stored
  if ((browserLanguage ?? '').toLowerCase().startsWith('zh')) return 'zh'
  return 'en'
}

// Every number put into a text ("{{count}} stars") takes the grouping of the text's language.
const numberFormatter = {
  type: 'formatter' as const,
  init() {},
  add() {},
  addCached() {},
  format: (value: unknown, _format: string | undefined, lng: string | undefined) =>
    typeof value === 'number' && Number.isFinite(value) ? formatNumber(value, {}, lng) : value,
}

void i18n.use(initReactI18next).use(numberFormatter).init({
  resources: Object.fromEntries(Object.entries(i18nResources).map(([lang, tree]) => [lang, { translation: tree }])),
  lng: detectLanguage(readStoredLanguage(), typeof navigator !== 'undefined' ? navigator.language : undefined),
  fallbackLng: 'en',
  interpolation: { escapeValue: false, alwaysFormat: true },
  returnNull: false,
  initAsync: false,
})

// The page's language tag picks the script's own font for Chinese text (simplified, not a Japanese face).
function tagDocument(language: string): void {
  if (typeof document !== 'undefined') document.documentElement.lang = language === 'zh' ? 'zh-CN' : language
}
i18n.on('languageChanged', tagDocument)
tagDocument(i18n.language)

export function setLanguage(language: string): void {
  try {
    window.localStorage.setItem(LANGUAGE_KEY, language)
  } catch {
    // storage unavailable: the choice lasts for this session
  }
  void i18n.changeLanguage(language)
}

export function getLanguage(): string {
  return i18n.language
}

export default i18n
