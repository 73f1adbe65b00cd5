import { useEffect, useId, useRef, useState } from 'react'
import type { Components } from 'react-markdown'
import { LoaderCircle, Users, X } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { getUserSkillFiles, type PublicSkill } from '../../core/api/contentApi'
import { hostBridge } from '../../core/bridge'
import { safeUrl, SafeMarkdown } from '../../core/components/FilePreview'
import { ToolSelector } from '../../core/components/ToolSelector'
import { useDialogFocus } from '../../core/components/ui/useDialogFocus'
import { useAppStore } from '../../core/store'
import { rootSkillMd } from './marketplace'
import { formatDate } from '../../core/lib/format'
import { Backdrop } from '../../core/components/ui/backdrop'

export interface MarketplacePreviewProps {
  skill: PublicSkill
  accessToken: string
  onClose: () => void
  // The page's install: it outlives this dialog, and only one runs at a time.
  installingId: string | null
  onInstall: (skill: PublicSkill, text: string) => void
}

// Links in other users' text open in the system browser, never in the app's window.
const markdownComponents: Components = {
  a: ({ href, children }) => {
    const target = href ? safeUrl(href, 'href') : ''
    return (
      <a
        href={target || undefined}
        className="text-blue-700 underline dark:text-blue-400"
        onClick={(e) => {
          e.preventDefault()
          if (/^https?:/i.test(target)) hostBridge.open(target).catch((err) => console.error('Failed to open browser:', err))
        }}
      >
        {children}
      </a>
    )
  },
}

function updatedDate(skill: PublicSkill): string {
  const text = skill.updated_at || skill.updatedAt
  if (!text) return '—'
  const date = new Date(text)
  return Number.isNaN(date.getTime()) ? '—' : formatDate(date)
}

export function MarketplacePreview({ skill, accessToken, onClose, installingId, onInstall }: MarketplacePreviewProps) {
  const { t } = useTranslation()
  const theme = useAppStore((s) => s.theme)
  const [text, setText] = useState('')
  const [loading, setLoading] = useState(true)
  const installing = installingId === skill.id
  const titleId = useId()
  const panel = useRef<HTMLDivElement>(null)
  useDialogFocus(panel, { onEscape: onClose })

  useEffect(() => {
    let live = true
    setText('')
    setLoading(true)
    void (async () => {
      try {
        const version = skill.currentVersion ? skill.currentVersion : undefined
        const files = await getUserSkillFiles(accessToken, skill.id, version)
        if (live) setText(rootSkillMd(files))
      } catch (e) {
        console.error('Failed to load skill files:', e)
        useAppStore.getState().showToast(t('marketplacePage.failedToLoadFiles'), 'error')
      } finally {
        if (live) setLoading(false)
      }
    })()
    return () => {
      live = false
    }
  }, [skill.id, skill.currentVersion, accessToken, t])

  const tags = skill.tags ?? []
  const canInstall = !!text && !loading && installingId === null

  return (
    <Backdrop className="flex items-center justify-center bg-black/50 p-4" onClick={onClose} data-testid="marketplace-preview-backdrop">
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="flex max-h-[90vh] w-full max-w-5xl flex-col border-2 border-foreground bg-background"
        onClick={(e) => e.stopPropagation()}
        data-testid="marketplace-preview"
      >
        <header className="flex items-start justify-between gap-4 border-b border-border p-5">
          <div className="min-w-0">
            <div className="swiss-label">{t('marketplacePage.marketplaceSkill')}</div>
            <h2 id={titleId} className="truncate text-2xl font-bold">
              {skill.name}
            </h2>
          </div>
          <button type="button" className="p-1 opacity-70 hover:opacity-100" aria-label={t('common.close')} onClick={onClose}>
            <X size={20} />
          </button>
        </header>
        <div className="grid min-h-0 flex-1 grid-cols-1 gap-5 overflow-y-auto p-5 md:grid-cols-5">
          <div className="space-y-4 md:col-span-2">
            <section className="border-2 border-border p-4">
              <div className="swiss-label mb-2">{t('marketplacePage.owner')}</div>
              <div className="flex items-center gap-2 font-semibold">
                <Users size={16} aria-hidden="true" />
                {skill.ownerName || t('marketplacePage.unknown')}
              </div>
              <div className="mt-1 text-xs text-muted-foreground">{t('marketplacePage.updated', { date: updatedDate(skill) })}</div>
            </section>
            <section className="space-y-3 border-2 border-border p-4">
              <div className="swiss-label">{t('marketplacePage.installTo')}</div>
              <ToolSelector showInstallTarget />
              <button type="button" className="btn btn-primary w-full disabled:opacity-50" disabled={!canInstall} onClick={() => onInstall(skill, text)}>
                {installing ? t('marketplacePage.installing') : t('marketplacePage.installSkill')}
              </button>
              {(loading || !text) && (
                <p className="text-xs text-muted-foreground">{loading ? t('marketplacePage.loadingSkillMd') : t('marketplacePage.previewSkillMdFirst')}</p>
              )}
            </section>
            <section className="border-2 border-border p-4">
              <div className="swiss-label mb-2">{t('marketplacePage.tags')}</div>
              {tags.length > 0 ? (
                <ul className="flex flex-wrap gap-1.5">
                  {tags.map((tag, i) => (
                    <li key={`${tag}-${i}`} className="bg-secondary px-2 py-0.5 text-xs">
                      #{tag}
                    </li>
                  ))}
                </ul>
              ) : (
                <p className="text-sm text-muted-foreground">{t('marketplacePage.noTags')}</p>
              )}
            </section>
          </div>
          <div className="min-w-0 border-2 border-border p-4 md:col-span-3" data-color-mode={theme} data-testid="marketplace-skill-md">
            {loading ? (
              <div className="flex justify-center py-12" role="status">
                <LoaderCircle size={24} className="animate-spin" aria-hidden="true" />
              </div>
            ) : text ? (
              // The author's document, in whatever language it was written.
              <div translate="no">
                <SafeMarkdown components={markdownComponents}>{text}</SafeMarkdown>
              </div>
            ) : (
              <p className="text-sm text-muted-foreground">{t('marketplacePage.noSkillMd')}</p>
            )}
          </div>
        </div>
      </div>
    </Backdrop>
  )
}

export default MarketplacePreview
