import type { TFunction } from 'i18next'
import type { MouseEvent, ReactNode } from 'react'
import { CircleCheck, Download, ExternalLink, Eye, Library, LoaderCircle, Star } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { hostBridge } from '../bridge'
import { getApiBaseUrl } from '../api/buildSettings'
import { cn } from '../lib/utils'
import type { CatalogSkill } from '../types'
import { formatNumber } from '../lib/format'

export interface SkillCardMeta {
  coverUrl?: string
  ownerName?: string
  views?: number
  downloads?: number
}

export interface SkillCardProps {
  skill: CatalogSkill
  onInstall: (skill: CatalogSkill) => void
  onView?: (skill: CatalogSkill) => void
  installing?: boolean
  showPreviewButton?: boolean
  customUrl?: string
  meta?: SkillCardMeta
  selectionMode?: boolean
  selected?: boolean
  onSelect?: (skill: CatalogSkill) => void
}

export function ratingBadgeClass(rating: string | null | undefined): string {
  switch (rating) {
    case 'S':
      return 'bg-yellow-500 text-black'
    case 'A':
      return 'bg-purple-500 text-white'
    case 'B':
      return 'bg-blue-500 text-white'
    default:
      return 'bg-muted text-muted-foreground'
  }
}

const CATEGORY_CLASS: Record<string, string> = {
  development: 'bg-cat-dev',
  design: 'bg-cat-design',
  writing: 'bg-cat-writing',
  data: 'bg-cat-data',
  automation: 'bg-cat-auto',
  documentation: 'bg-cat-doc',
}

/** A category the app knows, in the interface language; any other is the server's own word, shown as it came. */
export function categoryLabel(category: string | null | undefined, t: TFunction): string {
  const raw = category ?? ''
  const key = raw.toLowerCase().replace(/-(\w)/g, (_, c: string) => c.toUpperCase())
  return /^[a-zA-Z]+$/.test(key) ? t(`skillCard.categories.${key}`, { defaultValue: raw }) : raw
}

export function categoryBadgeClass(category: string | null | undefined): string {
  return CATEGORY_CLASS[(category ?? '').toLowerCase()] ?? 'bg-cat-meta'
}

export function skillPageUrl(skill: CatalogSkill, customUrl?: string): string {
  const path = customUrl || `/skills/${skill.slug}`
  return `${getApiBaseUrl()}${path.startsWith('/') ? '' : '/'}${path}`
}

// Buttons never also select or view the skill through the card.
function stop(handler: () => void) {
  return (event: MouseEvent) => {
    event.stopPropagation()
    handler()
  }
}

function IconButton({ title, onClick, children }: { title: string; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" title={title} aria-label={title} onClick={stop(onClick)} className="p-1.5 text-muted-foreground transition-colors hover:text-foreground">
      {children}
    </button>
  )
}

export function SkillCard({
  skill,
  onInstall,
  onView,
  installing = false,
  showPreviewButton = false,
  customUrl,
  meta,
  selectionMode = false,
  selected = false,
  onSelect,
}: SkillCardProps) {
  const { t, i18n } = useTranslation()
  const description = i18n.language === 'zh' && skill.description_zh ? skill.description_zh : skill.description
  const owner = meta?.ownerName || skill.author
  const previews = showPreviewButton && !!onView

  const onCardClick = () => {
    if (selectionMode && onSelect) onSelect(skill)
    else onView?.(skill)
  }

  const openOnSite = () => {
    hostBridge.open(skillPageUrl(skill, customUrl)).catch((e) => console.error('Failed to open skill page:', e))
  }

  return (
    <div
      data-testid="skill-card"
      onClick={onCardClick}
      className={cn('card relative flex cursor-pointer flex-col overflow-hidden p-0', selected && 'ring-2 ring-foreground ring-offset-2 ring-offset-background')}
    >
      {selectionMode && (
        <button
          type="button"
          role="checkbox"
          aria-checked={selected}
          aria-label={skill.name}
          data-testid="selection-marker"
          onClick={stop(onCardClick)}
          className={cn(
            'absolute left-3 top-3 z-10 flex h-6 w-6 items-center justify-center rounded-full',
            selected ? 'bg-foreground text-background' : 'border-2 border-muted-foreground',
          )}
        >
          {selected && <CircleCheck size={16} />}
        </button>
      )}

      <div className="relative h-32 w-full border-b border-border/50 bg-secondary">
        {meta?.coverUrl ? (
          <img src={meta.coverUrl} alt={skill.name} className="h-full w-full object-cover" />
        ) : (
          <div className="flex h-full items-center justify-center text-[11px] uppercase tracking-wider text-muted-foreground">{t('skillCard.noCover')}</div>
        )}
        {previews && (
          <button
            type="button"
            onClick={stop(() => onView!(skill))}
            className="absolute bottom-2 right-2 border border-foreground bg-background px-2 py-0.5 text-[11px] font-semibold uppercase"
          >
            {t('skillCard.preview')}
          </button>
        )}
      </div>

      <div className="flex flex-1 flex-col p-4">
        <div className="flex items-start justify-between gap-2">
          <div className="min-w-0">
            <div className="flex items-center gap-2">
              <h3 className="truncate font-bold">{skill.name}</h3>
              {skill.is_aggregator && (
                <span className="flex shrink-0 items-center gap-1 bg-gradient-to-r from-[#A855F7] to-[#EC4899] px-1.5 py-0.5 text-[10px] font-semibold uppercase text-white">
                  <Library size={10} />
                  {t('skillCard.collection')}
                </span>
              )}
            </div>
            <p className="truncate text-sm uppercase tracking-wider text-muted-foreground">{t('skillCard.by', { name: owner })}</p>
          </div>
          {skill.simple_rating && (
            <span className={cn('shrink-0 px-2 py-0.5 text-sm font-bold uppercase', ratingBadgeClass(skill.simple_rating))}>{skill.simple_rating}</span>
          )}
        </div>

        <p className="mt-2 line-clamp-2 min-h-[2.5rem] text-sm text-muted-foreground">{description}</p>

        <div className="mt-3 flex flex-wrap items-center gap-3">
          {!!skill.github_stars && skill.github_stars > 0 && (
            <span className="flex items-center gap-1 text-sm" data-testid="stars">
              <Star size={14} className="text-[#EAB308]" />
              {formatNumber(skill.github_stars)}
            </span>
          )}
          <span className={cn('tag max-w-[120px] truncate text-white', categoryBadgeClass(skill.category))}>{categoryLabel(skill.category, t)}</span>
          {meta?.views !== undefined && (
            <span className="flex items-center gap-1 text-[11px] uppercase text-muted-foreground">
              <Eye size={12} />
              {t('skillCard.views', { count: meta.views })}
            </span>
          )}
          {meta?.downloads !== undefined && (
            <span className="flex items-center gap-1 text-[11px] uppercase text-muted-foreground">
              <Download size={12} />
              {t('skillCard.installs', { count: meta.downloads })}
            </span>
          )}
        </div>

        <div className="mt-auto flex items-center justify-between border-t border-border pt-3">
          <div className="flex items-center gap-1">
            {onView && (
              <IconButton title={t('skillCard.viewDetails')} onClick={() => onView(skill)}>
                <Eye size={16} />
              </IconButton>
            )}
            {previews && (
              <button type="button" onClick={stop(() => onView!(skill))} className="btn btn-secondary">
                {t('skillCard.preview')}
              </button>
            )}
            <IconButton title={t('skillCard.viewOnVantorel')} onClick={openOnSite}>
              <ExternalLink size={16} />
            </IconButton>
          </div>
          <button
            type="button"
            disabled={installing}
            onClick={stop(() => onInstall(skill))}
            className="flex items-center gap-1.5 border-2 border-foreground bg-foreground px-3 py-1.5 text-xs font-semibold uppercase text-background transition-colors hover:bg-background hover:text-foreground disabled:cursor-not-allowed disabled:opacity-50"
          >
            {installing ? <LoaderCircle size={14} className="animate-spin" /> : <Download size={14} />}
            {installing ? t('skillCard.installing') : t('skillCard.install')}
          </button>
        </div>
      </div>
    </div>
  )
}
