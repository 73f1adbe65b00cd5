import { useEffect, useState } from 'react'
import { ChevronRight, LoaderCircle, Sparkles } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { getCatalog } from '../../core/commands'
import { cn } from '../../core/lib/utils'
import type { CatalogSkill } from '../../core/types'

export type RankedSkill = CatalogSkill & { _relevanceScore: number }

export interface RelatedSkillsProps {
  currentSkill: CatalogSkill
  onViewSkill: (skill: CatalogSkill) => void
  onInstallSkill: (skill: CatalogSkill) => void
  maxItems?: number
}

/** Candidates of the same category, most in common with the current skill first. */
export function rankRelated(current: CatalogSkill, candidates: readonly CatalogSkill[], maxItems: number): RankedSkill[] {
  const tags = new Set((current.tags ?? []).map((t) => t.toLowerCase()))
  const scored = candidates
    .filter((c) => c.id !== current.id && c.slug !== current.slug)
    .map((c) => {
      let score = 0
      for (const tag of c.tags ?? []) if (tags.has(tag.toLowerCase())) score += 10
      if ((c.author ?? null) === (current.author ?? null)) score += 5
      if ((c.simple_rating ?? null) === (current.simple_rating ?? null)) score += 3
      score += Math.min((c.github_stars ?? 0) / 100, 5)
      return { ...c, _relevanceScore: score }
    })
  // Array.prototype.sort is stable: equal scores keep the catalog's popular order.
  return scored.sort((a, b) => b._relevanceScore - a._relevanceScore).slice(0, maxItems)
}

function ratingClass(rating: string): string {
  if (rating === 'S') return 'bg-yellow-500 text-black'
  if (rating === 'A') return 'bg-purple-500 text-white'
  return 'bg-blue-500 text-white'
}

export function RelatedSkills({ currentSkill, onViewSkill, onInstallSkill, maxItems = 4 }: RelatedSkillsProps) {
  const { t, i18n } = useTranslation()
  const [ranked, setRanked] = useState<RankedSkill[]>([])
  const [loading, setLoading] = useState(true)
  const { id, slug, category } = currentSkill

  useEffect(() => {
    if (!category) {
      setRanked([])
      setLoading(false)
      return
    }
    // A reply for a skill no longer shown is dropped.
    let current = true
    setLoading(true)
    void (async () => {
      try {
        const page = await getCatalog(1, 20, category, 'popular', undefined)
        if (current) setRanked(rankRelated(currentSkill, page?.skills ?? [], maxItems))
      } catch (e) {
        if (current) console.error('Failed to fetch related skills:', e)
      }
      if (current) setLoading(false)
    })()
    return () => {
      current = false
    }
    // The ranking is for the skill named by these fields.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id, category, slug, maxItems])

  if (loading) {
    return (
      <div className="flex justify-center py-4">
        <LoaderCircle size={20} className="animate-spin" aria-hidden="true" />
      </div>
    )
  }
  if (ranked.length === 0) return null

  return (
    <section className="mt-6 border-t border-border pt-4">
      <h3 className="mb-3 flex items-center gap-2 text-xs font-semibold uppercase tracking-wide">
        <Sparkles size={14} className="text-purple-500" aria-hidden="true" />
        {t('relatedSkills.title')}
      </h3>
      <ul className="grid grid-cols-2 gap-2">
        {ranked.map((skill) => {
          const description = i18n.language === 'zh' && skill.description_zh ? skill.description_zh : skill.description
          return (
            <li key={skill.id ?? skill.slug}>
              {/* The whole card opens the skill; its name is the keyboard's way in. */}
              <div
                className="group flex h-full cursor-pointer flex-col gap-1 border border-border p-3 transition-colors hover:border-foreground"
                onClick={() => onViewSkill(skill)}
              >
                <div className="flex items-center gap-2">
                  <button type="button" className="truncate text-left font-bold">
                    {skill.name}
                  </button>
                  {skill.simple_rating && (
                    <span className={cn('shrink-0 px-1.5 text-[10px] font-bold', ratingClass(skill.simple_rating))}>{skill.simple_rating}</span>
                  )}
                </div>
                <p className="line-clamp-2 text-xs text-muted-foreground">{description}</p>
                <div className="mt-auto flex items-center justify-between gap-2">
                  <span className="truncate text-[11px] text-muted-foreground">{t('relatedSkills.by', { name: skill.author })}</span>
                  <span className="flex items-center gap-1 opacity-0 transition-opacity group-focus-within:opacity-100 group-hover:opacity-100">
                    <button
                      type="button"
                      className="bg-foreground px-2 py-0.5 text-[11px] font-semibold text-background"
                      onClick={(e) => {
                        e.stopPropagation()
                        onInstallSkill(skill)
                      }}
                    >
                      {t('relatedSkills.install')}
                    </button>
                    <ChevronRight size={14} aria-hidden="true" />
                  </span>
                </div>
              </div>
            </li>
          )
        })}
      </ul>
    </section>
  )
}

export default RelatedSkills
