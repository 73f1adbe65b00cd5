// One featured author: profile, counts and skill cards that hand a skill back to the page.
import { useEffect, useId, useRef, useState } from 'react'
import { ExternalLink, LoaderCircle, Star, Users, X } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { getApiBaseUrl } from '@core/api/buildSettings'
import { hostBridge } from '@core/bridge'
import { getKolDetail } from '@core/commands'
import { SkillCard } from '@core/components/SkillCard'
import { showToast } from '@core/store'
import type { CatalogSkill, KolDetail, KolProfile } from '@core/types'
import { ModalFrame } from './ModalFrame'

export interface KolDetailModalProps {
  kol: KolProfile
  onClose: () => void
  onInstallSkill: (skill: CatalogSkill) => void
  onViewSkill?: (skill: CatalogSkill) => void
}

// Stars are the author's star total, 0 while it is unknown: a skill count under the star
// label would read as stars. The skills total falls back to the list entry's count.
export function kolCounts(kol: KolProfile, detail: KolDetail | null) {
  const totalStars = Number(detail?.user?.stats?.totalStars ?? 0)
  const total = Number(detail?.pagination?.total ?? 0)
  const skillCount = Number(kol.skillCount ?? 0)
  return {
    followers: Number(kol.githubFollowers ?? 0),
    stars: Number.isFinite(totalStars) ? totalStars : 0,
    skillsTotal: total || skillCount,
  }
}

export function KolDetailModal({ kol, onClose, onInstallSkill, onViewSkill }: KolDetailModalProps) {
  const { t } = useTranslation()
  const titleId = useId()
  const [detail, setDetail] = useState<KolDetail | null>(null)
  const [loading, setLoading] = useState(true)
  const [error, setError] = useState<string | null>(null)
  const username = kol.githubUsername

  const tRef = useRef(t)
  tRef.current = t

  // Loads again only for another author.
  useEffect(() => {
    setLoading(true)
    setError(null)
    getKolDetail(username)
      .then(setDetail)
      .catch((e) => {
        console.error('Failed to load KOL detail:', e)
        const text = tRef.current('kolDetail.failedToLoad')
        setError(text)
        showToast(text, 'error')
      })
      .finally(() => setLoading(false))
  }, [username])

  const profileUrl = `${getApiBaseUrl()}/u/${kol.githubUsername}`
  const openProfile = () => {
    hostBridge.open(profileUrl).catch((e) => console.error('Failed to open browser:', e))
  }

  const counts = kolCounts(kol, detail)
  const skills = detail?.skills ?? []

  const body = () => {
    if (loading) {
      return (
        <div className="flex justify-center py-12" data-testid="kol-loading">
          <LoaderCircle size={32} className="animate-spin" />
        </div>
      )
    }
    if (error) return <p className="py-12 text-center text-muted-foreground">{error}</p>
    if (skills.length > 0) {
      return (
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
          {skills.map((skill) => (
            <SkillCard key={skill.id} skill={skill} onInstall={onInstallSkill} onView={onViewSkill} installing={false} />
          ))}
        </div>
      )
    }
    return <p className="py-12 text-center text-muted-foreground">{t('kolDetail.noSkillsFound')}</p>
  }

  return (
    <ModalFrame labelledBy={titleId} onBackdropClick={onClose} className="flex max-h-[90vh] max-w-4xl flex-col">
      <div className="flex items-start justify-between gap-4 border-b-2 border-foreground p-6">
        <div className="flex min-w-0 items-center gap-4">
          {kol.avatarUrl ? (
            <img src={kol.avatarUrl} alt={kol.displayName} className="h-16 w-16 shrink-0 border-2 border-foreground object-cover" />
          ) : (
            <span data-testid="avatar-placeholder" className="flex h-16 w-16 shrink-0 items-center justify-center bg-secondary">
              <Users size={32} />
            </span>
          )}
          <div className="min-w-0">
            <h2 id={titleId} className="truncate text-2xl font-bold tracking-tight">
              {kol.displayName}
            </h2>
            <p className="truncate text-muted-foreground">@{kol.githubUsername}</p>
            <p className="mt-1 flex items-center gap-3 text-xs uppercase tracking-wider text-muted-foreground">
              <span className="flex items-center gap-1" data-testid="kol-followers">
                <Users size={12} />
                {t('kolDetail.followersCount', { count: counts.followers })}
              </span>
              <span className="flex items-center gap-1" data-testid="kol-stars">
                <Star size={12} />
                {t('kolDetail.starsCount', { count: counts.stars })}
              </span>
            </p>
          </div>
        </div>
        <div className="flex shrink-0 items-center gap-1">
          <button type="button" onClick={openProfile} title={t('kolDetail.viewOnVantorel')} aria-label={t('kolDetail.viewOnVantorel')} className="p-2 hover:bg-secondary">
            <ExternalLink size={20} />
          </button>
          <button type="button" onClick={onClose} title={t('common.close')} aria-label={t('common.close')} className="p-2 hover:bg-secondary">
            <X size={20} />
          </button>
        </div>
      </div>
      {kol.bio && <p className="border-b-2 border-foreground px-6 py-4 text-muted-foreground">{kol.bio}</p>}
      <div className="flex-1 overflow-y-auto p-6">
        <h3 className="mb-4 font-bold uppercase tracking-wider">{t('kolDetail.skillsBy', { name: kol.displayName })}</h3>
        {body()}
        {detail?.pagination?.hasMore === true && (
          <div className="mt-6 flex justify-center">
            <button type="button" className="btn btn-secondary" onClick={openProfile}>
              <ExternalLink size={16} />
              {t('kolDetail.viewAllSkills')}
            </button>
          </div>
        )}
      </div>
      <p className="border-t-2 border-foreground p-4 text-center text-xs uppercase tracking-wider text-muted-foreground" data-testid="kol-total">
        {t('kolDetail.skillsTotal', { count: counts.skillsTotal })}
      </p>
    </ModalFrame>
  )
}

export default KolDetailModal
