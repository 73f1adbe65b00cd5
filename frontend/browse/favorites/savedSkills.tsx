// What the favorites and collections pages share: the page frame, the load with its
// session handling, and the operations on one skill. Each reports in its page's namespace.
import { useCallback, useEffect, useState, type ComponentType, type ReactNode } from 'react'
import { ExternalLink, FileDown, Link2, LoaderCircle } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import i18n from '@core/i18n'
import { hostBridge } from '@core/bridge'
import { getApiBaseUrl } from '@core/api/buildSettings'
import { skillFolderName } from '@core/api/github'
import { smartInstallSkill } from '@core/api/smartInstall'
import { withFailureReason } from '@core/api/installFailure'
import { useAppStore } from '@core/store'
import type { CatalogSkill } from '@core/types'

export type SavedNamespace = 'favorites' | 'collections'

const t = (key: string, values?: Record<string, unknown>) => i18n.t(key, values)

/** True for the two failures of a request that found no usable session. */
export function isSessionFailure(error: unknown): boolean {
  const message = error instanceof Error ? error.message : undefined
  return message === 'Not authenticated' || message === 'Authentication failed'
}

// Printable characters pass; everything that could end the scalar or the line is escaped.
const ESCAPES: Record<string, string> = {
  '\\': '\\\\',
  '"': '\\"',
  '\0': '\\0',
  '\t': '\\t',
  '\n': '\\n',
  '\r': '\\r',
  '\u0085': '\\N',
  '\u2028': '\\L',
  '\u2029': '\\P',
}

/** A value as a double-quoted YAML scalar; a missing value becomes the empty text. */
export function yamlQuoted(value: unknown): string {
  const text = value == null ? '' : String(value)
  let out = '"'
  for (const ch of text) {
    const code = ch.codePointAt(0)!
    if (ESCAPES[ch]) out += ESCAPES[ch]
    else if (code < 0x20 || (code >= 0x7f && code <= 0x9f)) out += `\\x${code.toString(16).padStart(2, '0')}`
    else if ((code >= 0xd800 && code <= 0xdfff) || code === 0xfeff || code === 0xfffe || code === 0xffff)
      out += `\\u${code.toString(16).padStart(4, '0')}`
    else out += ch
  }
  return out + '"'
}

const oneLine = (value: unknown) => (value == null ? '' : String(value)).replace(/[\r\n\u0085\u2028\u2029]+/g, ' ')

/** The SKILL.md written for a skill the server sent without its text. */
export function skillMarkdownStub(skill: Pick<CatalogSkill, 'name' | 'description' | 'author'>): string {
  const description = skill.description == null ? '' : String(skill.description)
  return [
    '---',
    `name: ${yamlQuoted(skill.name)}`,
    `description: ${yamlQuoted(skill.description)}`,
    `author: ${yamlQuoted(skill.author)}`,
    '---',
    '',
    `# ${oneLine(skill.name)}`,
    '',
    description,
    '',
  ].join('\n')
}

export function exportFileName(skill: Pick<CatalogSkill, 'name' | 'slug'>): string {
  return `${skillFolderName(skill.name ?? '', skill.slug ?? '', t('common.skillFallback'))}-SKILL.md`
}

/** The Chinese description in Chinese when the record has one. */
export function shownDescription(skill: Pick<CatalogSkill, 'description' | 'description_zh'>, language: string): string {
  return language === 'zh' && skill.description_zh ? skill.description_zh : skill.description
}

export function skillWebUrl(skill: Pick<CatalogSkill, 'slug'>): string {
  return `${getApiBaseUrl()}/skills/${skill.slug}`
}

/** Web pages open in the system browser, never in a window of the web view. */
export function openWebPage(url: string): void {
  hostBridge.open(url).catch((e) => console.error('Failed to open page:', e))
}

export async function installToDetectedTools(
  skill: CatalogSkill,
  busyId: string,
  ns: SavedNamespace,
  setBusy: (id: string | null) => void,
): Promise<void> {
  const { tools, showToast } = useAppStore.getState()
  const ids = tools.filter((tool) => tool.installed).map((tool) => tool.id)
  if (ids.length === 0) {
    showToast(t(`${ns}.noToolsDetected`), 'warning')
    return
  }
  setBusy(busyId)
  try {
    const { skippedBinaryFiles: skipped } = await smartInstallSkill(skill, ids)
    const done = t(`${ns}.installed`, { name: skill.name, count: ids.length })
    if (skipped.length > 0) showToast(`${done} · ${t(`${ns}.skippedFiles`, { files: skipped.join(', ') })}`, 'warning')
    else showToast(done, 'success')
  } catch (e) {
    console.error('Install failed:', e)
    if (e instanceof Error && e.message === 'No skill content available') showToast(t(`${ns}.noSkillContent`), 'warning')
    else showToast(withFailureReason(t(`${ns}.installFailed`), e), 'error')
  } finally {
    setBusy(null)
  }
}

export async function copySkillLink(skill: CatalogSkill, ns: SavedNamespace): Promise<void> {
  const { showToast } = useAppStore.getState()
  try {
    await navigator.clipboard.writeText(skillWebUrl(skill))
    showToast(t(`${ns}.linkCopied`), 'success')
  } catch (e) {
    console.error('Failed to copy:', e)
    showToast(t(`${ns}.copyFailed`), 'error')
  }
}

export async function exportSkillMarkdown(skill: CatalogSkill, ns: SavedNamespace): Promise<void> {
  const { showToast } = useAppStore.getState()
  try {
    const content = typeof skill.skill_md_raw === 'string' && skill.skill_md_raw !== '' ? skill.skill_md_raw : skillMarkdownStub(skill)
    const path = await hostBridge.pickSavePath({
      defaultPath: exportFileName(skill),
      filters: [{ name: t('common.markdown'), extensions: ['md'] }],
    })
    if (!path) return
    await hostBridge.writeTextFile(path, content)
    showToast(t(`${ns}.exported`, { name: skill.name }), 'success')
  } catch (e) {
    console.error('Export failed:', e)
    showToast(t(`${ns}.exportFailed`), 'error')
  }
}

/**
 * Loads the page's list while signed in: on showing, on each sign-in, and on `reload`.
 * A session failure signs out; any other failure keeps the list on show.
 */
export function useSavedListLoad<T>(ns: SavedNamespace, fetchList: () => Promise<T[]>, store: (list: T[]) => void, what: string) {
  const isAuthenticated = useAppStore((s) => s.isAuthenticated)
  const [loading, setLoading] = useState(false)

  const reload = useCallback(async () => {
    setLoading(true)
    try {
      store(await fetchList())
    } catch (e) {
      console.error(`Failed to fetch ${what}:`, e)
      const { showToast, logout } = useAppStore.getState()
      if (isSessionFailure(e)) {
        showToast(t(`${ns}.sessionExpired`), 'warning')
        logout()
      } else {
        showToast(t(`${ns}.failedToLoad`), 'error')
      }
    } finally {
      setLoading(false)
    }
  }, [fetchList, store, ns, what])

  useEffect(() => {
    if (isAuthenticated) void reload()
  }, [isAuthenticated, reload])

  return { isAuthenticated, loading, reload }
}

export function SignInGate({ icon: Icon, title, desc }: { icon: ComponentType<{ size?: number; className?: string }>; title: string; desc: string }) {
  return (
    <section className="flex h-full flex-col items-center justify-center gap-3 p-8 text-center" data-testid="sign-in-gate">
      <Icon size={48} className="text-muted-foreground" />
      <h1 className="text-xl font-bold">{title}</h1>
      <p className="max-w-md text-sm text-muted-foreground">{desc}</p>
    </section>
  )
}

export function SavedPage({
  ns,
  loading,
  onSync,
  children,
}: {
  ns: SavedNamespace
  loading: boolean
  onSync: () => void
  children: ReactNode
}) {
  const { t: tr } = useTranslation()
  return (
    <section className="mx-auto w-full max-w-5xl p-6" data-testid={`${ns}-page`}>
      <header className="mb-6 flex items-start justify-between gap-4">
        <div>
          <h1 className="text-3xl font-bold">{tr(`${ns}.title`).toUpperCase()}</h1>
          <p className="text-sm text-muted-foreground">{tr(`${ns}.subtitle`)}</p>
        </div>
        <button type="button" onClick={onSync} disabled={loading} className="btn btn-secondary disabled:cursor-not-allowed disabled:opacity-50">
          {loading ? tr(`${ns}.syncing`) : tr(`${ns}.sync`)}
        </button>
      </header>
      {children}
    </section>
  )
}

export function LoadingList() {
  return (
    <div className="flex justify-center py-16" data-testid="list-loading">
      <LoaderCircle size={32} className="animate-spin text-muted-foreground" aria-hidden />
    </div>
  )
}

export function EmptyList({
  icon: Icon,
  title,
  visit,
  path,
}: {
  icon: ComponentType<{ size?: number; className?: string }>
  title: string
  visit: string
  path: string
}) {
  return (
    <div className="flex flex-col items-center gap-3 py-16 text-center" data-testid="list-empty">
      <Icon size={48} className="text-muted-foreground" />
      <h2 className="text-lg font-bold">{title}</h2>
      <p className="text-sm text-muted-foreground">
        {visit}{' '}
        <button type="button" className="font-semibold text-foreground underline underline-offset-4" onClick={() => openWebPage(`${getApiBaseUrl()}${path}`)}>
          Vantorel
        </button>
      </p>
    </div>
  )
}

export function IconAction({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={(e) => {
        e.stopPropagation()
        onClick()
      }}
      className="p-1.5 text-muted-foreground transition-colors hover:text-foreground"
    >
      {children}
    </button>
  )
}

// A saved skill's link, export and web-page actions, labelled from its page's texts.
export function SkillLinkActions({ skill, ns, iconSize }: { skill: CatalogSkill; ns: SavedNamespace; iconSize: number }) {
  const { t } = useTranslation()
  return (
    <>
      <IconAction label={t(`${ns}.copyLink`)} onClick={() => void copySkillLink(skill, ns)}>
        <Link2 size={iconSize} aria-hidden />
      </IconAction>
      <IconAction label={t(`${ns}.export`)} onClick={() => void exportSkillMarkdown(skill, ns)}>
        <FileDown size={iconSize} aria-hidden />
      </IconAction>
      <IconAction label={t(`${ns}.viewOnVantorel`)} onClick={() => openWebPage(skillWebUrl(skill))}>
        <ExternalLink size={iconSize} aria-hidden />
      </IconAction>
    </>
  )
}
