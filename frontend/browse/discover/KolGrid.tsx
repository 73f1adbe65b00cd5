// The author view: a grid of author cards.
import { ExternalLink, Star, Users } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { Spinner } from '@core/components/ui/spinner'
import type { KolProfile } from '@core/types'
import { formatNumber } from '@core/lib/format'

export interface KolGridProps {
  kols: KolProfile[]
  loading: boolean
  onPick: (kol: KolProfile) => void
  onViewAll: () => void
}

export function KolGrid({ kols, loading, onPick, onViewAll }: KolGridProps) {
  const { t } = useTranslation()
  if (loading) {
    return (
      <div className="flex justify-center py-16 text-3xl">
        <Spinner />
      </div>
    )
  }
  if (kols.length === 0) return <p className="py-16 text-center text-muted-foreground">{t('discover.noKols')}</p>
  return (
    <div>
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-3 xl:grid-cols-4">
        {kols.map((kol) => (
          <button
            key={kol.id ?? kol.githubUsername}
            type="button"
            data-testid="kol-card"
            onClick={() => onPick(kol)}
            className="card flex flex-col gap-3 p-4 text-left"
          >
            <div className="flex items-center gap-3">
              {kol.avatarUrl ? (
                <img src={kol.avatarUrl} alt={kol.displayName} className="h-12 w-12 shrink-0 border-2 border-foreground object-cover" />
              ) : (
                <span data-testid="avatar-placeholder" className="flex h-12 w-12 shrink-0 items-center justify-center bg-secondary">
                  <Users size={24} />
                </span>
              )}
              <span className="min-w-0">
                <span className="block truncate font-bold">{kol.displayName}</span>
                <span className="block truncate text-sm text-muted-foreground">@{kol.githubUsername}</span>
              </span>
            </div>
            {kol.bio && <span className="line-clamp-2 text-sm text-muted-foreground">{kol.bio}</span>}
            <span className="mt-auto flex items-center gap-4 text-xs uppercase tracking-wider text-muted-foreground">
              <span className="flex items-center gap-1">
                <Users size={12} />
                {formatNumber(Number(kol.githubFollowers ?? 0))}
              </span>
              <span className="flex items-center gap-1">
                <Star size={12} />
                {t('discover.skillsCount', { count: kol.skillCount ?? 0 })}
              </span>
            </span>
          </button>
        ))}
      </div>
      <div className="mt-8 flex flex-col items-center gap-2">
        <button type="button" className="btn btn-secondary" onClick={onViewAll}>
          <ExternalLink size={16} />
          {t('discover.viewAllKols')}
        </button>
        <p className="text-xs uppercase tracking-wider text-muted-foreground">{t('discover.kolCount', { count: kols.length })}</p>
      </div>
    </div>
  )
}
