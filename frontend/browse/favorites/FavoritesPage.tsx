import { Suspense, useState } from 'react'
import { Download, Heart, LoaderCircle } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { fetchFavorites } from '@core/api/authClient'
import { lazyDialog } from '@core/components/lazy/dialog'
import { useAppStore } from '@core/store'
import type { CatalogSkill } from '@core/types'
import {
  EmptyList,
  installToDetectedTools,
  LoadingList,
  shownDescription,
  SavedPage,
  SignInGate,
  SkillLinkActions,
  useSavedListLoad,
} from './savedSkills'

// The detail dialog loads with its first opening.
const SkillDetailModal = lazyDialog('skill detail', async () => ({ default: (await import('../detail/SkillDetailModal')).SkillDetailModal }))

export function FavoritesPage() {
  const { t, i18n } = useTranslation()
  const favorites = useAppStore((s) => s.favorites)
  const setFavorites = useAppStore((s) => s.setFavorites)
  const { isAuthenticated, loading, reload } = useSavedListLoad('favorites', fetchFavorites, setFavorites, 'favorites')
  const [busyId, setBusyId] = useState<string | null>(null)
  const [chosen, setChosen] = useState<CatalogSkill | null>(null)

  if (!isAuthenticated) {
    return <SignInGate icon={Heart} title={t('favorites.signInTitle')} desc={t('favorites.signInDesc')} />
  }

  return (
    <SavedPage ns="favorites" loading={loading} onSync={() => void reload()}>
      {favorites.length === 0 ? (
        loading ? (
          <LoadingList />
        ) : (
          <EmptyList icon={Heart} title={t('favorites.noFavorites')} visit={t('favorites.visitVantorel')} path="/skills" />
        )
      ) : (
        <ul className="flex flex-col gap-3">
          {favorites.map((entry) => {
            const skill = entry.skill
            const busy = busyId === entry.skill_id
            return (
              <li key={entry.id} className="card flex cursor-pointer items-start gap-4 p-4" data-testid="favorite-card" onClick={() => setChosen(skill)}>
                <div className="min-w-0 flex-1">
                  <h2 className="font-bold">
                    {/* The card opens the details on a click; the name does it from the keyboard too. */}
                    <button
                      type="button"
                      className="text-left hover:underline"
                      onClick={(e) => {
                        e.stopPropagation()
                        setChosen(skill)
                      }}
                    >
                      {skill.name}
                    </button>
                  </h2>
                  <p className="text-sm text-muted-foreground">{t('favorites.byAuthor', { name: skill.author })}</p>
                  <p className="mt-1 line-clamp-2 text-sm">{shownDescription(skill, i18n.language)}</p>
                  {(skill.tags?.length ?? 0) > 0 && (
                    <div className="mt-2 flex flex-wrap gap-1" data-testid="tags">
                      {skill.tags!.slice(0, 3).map((tag) => (
                        <span key={tag} className="border border-border px-2 py-0.5 text-xs">
                          {tag}
                        </span>
                      ))}
                    </div>
                  )}
                </div>
                <div className="flex shrink-0 items-center gap-1">
                  <SkillLinkActions skill={skill} ns="favorites" iconSize={18} />
                  <button
                    type="button"
                    disabled={busy}
                    onClick={(e) => {
                      e.stopPropagation()
                      void installToDetectedTools(skill, entry.skill_id, 'favorites', setBusyId)
                    }}
                    className="ml-2 flex items-center gap-1.5 border-2 border-foreground bg-foreground px-3 py-1.5 text-xs font-semibold uppercase text-background disabled:cursor-not-allowed disabled:opacity-50"
                  >
                    {busy ? <LoaderCircle size={16} className="animate-spin" aria-hidden /> : <Download size={16} aria-hidden />}
                    {t('favorites.install')}
                  </button>
                </div>
              </li>
            )
          })}
        </ul>
      )}
      {chosen && (
        <Suspense fallback={null}>
          <SkillDetailModal skill={chosen} onClose={() => setChosen(null)} />
        </Suspense>
      )}
    </SavedPage>
  )
}

export default FavoritesPage
