import type { TFunction } from 'i18next'
import { ChartColumn, Coins, ExternalLink } from 'lucide-react'
import { accountFigures, type AccountFigures } from './quota'
import { DailyQuotaCard, FigureCard, LoadingBlocks, SignedOutBox, openAccountPage, useSectionAccount } from './accountPanels'
import { SectionHeading } from './layout'
import { formatDate } from '../lib/format'

export interface WeekBar {
  key: string
  value: number
  weekday: string
  /** Height as a share of the chart, in per cent. */
  height: number
}

/** Seven bars, oldest first, today last; each keyed by its moment's UTC date. */
export function weekBars(weeklyUsage: AccountFigures['weeklyUsage'], currentLang: string, now = new Date()): WeekBar[] {
  const total = (w: { count: number; credits_used: number }) => w.count + w.credits_used
  const scale = Math.max(1, ...weeklyUsage.map(total))
  return Array.from({ length: 7 }, (_, i) => {
    const moment = new Date(now)
    moment.setDate(moment.getDate() - (6 - i))
    const key = moment.toISOString().slice(0, 10)
    const entry = weeklyUsage.find((w) => w.date === key)
    const value = entry ? total(entry) : 0
    return {
      key,
      value,
      weekday: formatDate(moment, 'weekday', currentLang),
      height: value > 0 ? Math.max(10, (value / scale) * 100) : 5,
    }
  })
}

export function UsageSection({ t, currentLang }: { t: TFunction; currentLang: string }) {
  const { isAuthenticated, accountData, loading } = useSectionAccount()
  if (!isAuthenticated) return <SignedOutBox title={t('settingsNav.usage')} description={t('settings.usageDesc')} t={t} />
  // Figures already shown stay on screen while they are reloaded.
  if (loading && !accountData) return <LoadingBlocks title={t('settingsNav.usage')} heights={['h-32', 'h-48']} />

  const f = accountFigures(accountData)
  const weekTotal = f.weeklyUsage.reduce((sum, w) => sum + w.count + w.credits_used, 0)
  return (
    <div className="space-y-6">
      <SectionHeading title={t('settingsNav.usage')} description={t('settings.usageDesc')} rule />
      <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
        <DailyQuotaCard figures={f} t={t} />
        <FigureCard icon={<Coins size={20} />} iconClass="bg-green-500 text-white" label={t('settings.credits')} value={f.credits}>
          <p className="text-xs text-muted-foreground">{f.creditsUsedToday > 0 ? `${t('settings.usedToday')}: ${f.creditsUsedToday}` : t('settings.neverExpire')}</p>
        </FigureCard>
        <FigureCard icon={<ChartColumn size={20} />} iconClass="bg-purple-500 text-white" label={t('settings.thisWeek')} value={weekTotal}>
          <p className="text-xs text-muted-foreground">{t('settings.totalQueries')}</p>
        </FigureCard>
      </div>
      <div className="border-2 border-foreground p-4">
        <div className="mb-4 flex items-center gap-2 font-semibold">
          <ChartColumn size={16} />
          {t('settings.weeklyUsage')}
        </div>
        <div className="flex h-24 items-end gap-2" data-testid="week-chart">
          {weekBars(f.weeklyUsage, currentLang).map((bar) => (
            <div key={bar.key} className="flex h-full flex-1 flex-col items-center justify-end gap-1">
              <div
                data-testid="week-bar"
                data-date={bar.key}
                className={bar.value > 0 ? 'w-full bg-foreground' : 'w-full bg-secondary'}
                style={{ height: `${bar.height}%` }}
              />
              <span className="text-xs text-muted-foreground">{bar.weekday}</span>
            </div>
          ))}
        </div>
      </div>
      <button type="button" onClick={() => openAccountPage('/web/account/usage')} className="flex w-full items-center justify-center gap-2 border-2 border-foreground py-2 text-sm font-semibold uppercase">
        {t('settings.viewFullUsage')}
        <ExternalLink size={14} />
      </button>
    </div>
  )
}
