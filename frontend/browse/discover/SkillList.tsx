// The list view (one row per skill) and the grid view (cards), each drawn as its rows come into view.
import { Download, Star } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { SkillCard } from '@core/components/SkillCard'
import { TickBox } from '@core/components/ui/tickbox'
import { VirtualGrid } from '@core/components/virtualWindow'
import { cn } from '@core/lib/utils'
import type { CatalogSkill } from '@core/types'
import { formatNumber } from '@core/lib/format'
import { categoryLabel } from '@core/components/SkillCard'

export function listRatingClass(rating: string): string {
  if (rating === 'S') return 'rating-s'
  if (rating === 'A') return 'rating-a'
  return 'rating-b'
}

export interface SkillListProps {
  skills: CatalogSkill[]
  selectionMode: boolean
  selectedIds: string[]
  onToggle: (skill: CatalogSkill) => void
  onView?: (skill: CatalogSkill) => void
  onInstall: (skill: CatalogSkill) => void
}

// Row pitches assumed until the first rows are drawn and measured.
const LIST_PITCH = 90
const GRID_PITCH = 250

export function SkillList({ skills, selectionMode, selectedIds, onToggle, onView, onInstall }: SkillListProps) {
  const { t, i18n } = useTranslation()
  // While choosing, each row is a checkbox; the list is then a group of them.
  return (
    <VirtualGrid as="ul" items={skills} pitch={LIST_PITCH} className="space-y-2" role={selectionMode ? 'group' : undefined}>
      {(skill) => {
        const selected = selectedIds.includes(skill.id)
        const onRowClick = () => {
          if (selectionMode) onToggle(skill)
          else onView?.(skill)
        }
        return (
          <li
            key={skill.id}
            data-testid="skill-row"
            data-selected={selectionMode ? selected : undefined}
            role={selectionMode ? 'checkbox' : undefined}
            aria-checked={selectionMode ? selected : undefined}
            aria-label={selectionMode ? skill.name : undefined}
            tabIndex={0}
            onClick={onRowClick}
            onKeyDown={(event) => {
              if (event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return
              event.preventDefault()
              onRowClick()
            }}
            className={cn(
              'flex cursor-pointer items-center gap-4 border-2 p-4 transition-colors',
              selected ? 'border-foreground bg-secondary' : 'border-border hover:border-foreground',
            )}
          >
            {selectionMode && (
              <TickBox on={selected} />
            )}
            <div className="min-w-0 flex-1">
              <div className="flex min-w-0 items-center gap-2">
                <span className="truncate font-bold" data-testid="skill-name">{skill.name}</span>
                {skill.simple_rating && (
                  <span className={cn('shrink-0 px-1.5 py-0.5 text-xs font-bold', listRatingClass(skill.simple_rating))}>{skill.simple_rating}</span>
                )}
                <span className="shrink-0 truncate text-xs uppercase tracking-wider text-muted-foreground">
                  {t('discover.byAuthor', { name: skill.author })}
                </span>
              </div>
              <p className="truncate text-sm text-muted-foreground">
                {i18n.language === 'zh' && skill.description_zh ? skill.description_zh : skill.description}
              </p>
            </div>
            <div className="flex shrink-0 items-center gap-3">
              {!!skill.github_stars && skill.github_stars > 0 && (
                <span className="flex items-center gap-1 text-sm" data-testid="stars">
                  <Star size={14} className="fill-[#EAB308] text-[#EAB308]" />
                  {formatNumber(skill.github_stars)}
                </span>
              )}
              <span className="bg-secondary px-2 py-0.5 text-xs text-muted-foreground">{categoryLabel(skill.category, t)}</span>
              {!selectionMode && (
                <button
                  type="button"
                  onClick={(event) => {
                    event.stopPropagation()
                    onInstall(skill)
                  }}
                  className="flex items-center gap-1.5 border-2 border-foreground bg-foreground px-3 py-1.5 text-xs font-semibold uppercase text-background transition-colors hover:bg-background hover:text-foreground"
                >
                  <Download size={14} />
                  {t('discover.install')}
                </button>
              )}
            </div>
          </li>
        )
      }}
    </VirtualGrid>
  )
}

export interface SkillGridProps extends Omit<SkillListProps, 'onToggle'> {
  installingId: string | null
  onToggle: (skill: CatalogSkill) => void
}

export function SkillGrid({ skills, selectionMode, selectedIds, onToggle, onView, onInstall, installingId }: SkillGridProps) {
  return (
    <VirtualGrid items={skills} pitch={GRID_PITCH} className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-3 xl:grid-cols-4">
      {(skill) => (
        <SkillCard
          key={skill.id}
          skill={skill}
          onInstall={onInstall}
          onView={onView}
          installing={installingId === skill.id}
          selectionMode={selectionMode}
          selected={selectedIds.includes(skill.id)}
          onSelect={onToggle}
        />
      )}
    </VirtualGrid>
  )
}
