import type { TFunction } from 'i18next'
import { Check, ChevronRight, Coins, Crown, ExternalLink } from 'lucide-react'
import { cn } from '../lib/utils'
import { accountFigures } from './quota'
import { DailyQuotaCard, FigureCard, LoadingBlocks, SignedOutBox, openAccountPage, useSectionAccount } from './accountPanels'
import { SectionHeading } from './layout'
import { formatDate } from '../lib/format'

const billing = () => openAccountPage('/web/account/billing')

function CrownSquare({ pro, size }: { pro: boolean; size: 40 | 48 }) {
  return (
    <div
      className={cn('flex shrink-0 items-center justify-center', size === 40 ? 'h-10 w-10' : 'h-12 w-12', pro ? 'bg-amber-500 text-white' : 'bg-secondary text-muted-foreground')}
    >
      <Crown size={20} />
    </div>
  )
}

export function SubscriptionSection({ t }: { t: TFunction }) {
  const { isAuthenticated, accountData, loading } = useSectionAccount()
  if (!isAuthenticated) return <SignedOutBox title={t('settingsNav.subscription')} description={t('settings.subscriptionDesc')} t={t} />
  if (loading) return <LoadingBlocks title={t('settingsNav.subscription')} heights={['h-32', 'h-24']} />

  const f = accountFigures(accountData)
  const planName = (f.isPro ? t('settings.planPro') : t('settings.planFree')).toUpperCase()
  return (
    <div className="space-y-6">
      <SectionHeading title={t('settingsNav.subscription')} description={t('settings.subscriptionDesc')} rule />
      <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
        <DailyQuotaCard figures={f} t={t} />
        <FigureCard icon={<Coins size={20} />} iconClass="bg-green-500 text-white" label={t('settings.credits')} value={f.credits}>
          <p className="text-xs text-muted-foreground">{t('settings.neverExpire')}</p>
          <button type="button" onClick={billing} className="flex items-center gap-1 text-xs font-semibold uppercase hover:underline">
            {t('settings.buyMore')}
            <ChevronRight size={14} />
          </button>
        </FigureCard>
        <FigureCard icon={<Crown size={20} />} iconClass={f.isPro ? 'bg-amber-500 text-white' : 'bg-secondary text-muted-foreground'} label={t('settings.plan')} value={planName}>
          {f.isPro ? (
            <p className="text-xs text-muted-foreground">
              {f.subscriptionEnd ? `${t('settings.renewsOn')} ${formatDate(f.subscriptionEnd)}` : t('settings.activeSubscription')}
            </p>
          ) : (
            <button type="button" onClick={billing} className="flex w-full items-center justify-center gap-1 bg-amber-500 px-3 py-1.5 text-xs font-semibold uppercase text-white">
              {t('settings.upgradeToProBtn')}
              <ChevronRight size={14} />
            </button>
          )}
        </FigureCard>
      </div>
      <div className="border-2 border-foreground p-4" data-testid="plan-panel">
        <div className="flex flex-col gap-4 md:flex-row md:items-center md:justify-between">
          <div className="flex items-center gap-3">
            <CrownSquare pro={f.isPro} size={48} />
            <div>
              <div className="font-bold">{planName}</div>
              <div className="text-sm text-muted-foreground">{f.isPro ? t('settings.activeSubscription') : t('settings.freeQueries')}</div>
            </div>
          </div>
          {f.isPro ? (
            <button type="button" onClick={billing} className="flex items-center gap-2 border-2 border-foreground px-3 py-1.5 text-xs font-semibold uppercase">
              {t('settings.manageSubscription')}
              <ExternalLink size={14} />
            </button>
          ) : (
            <button type="button" onClick={billing} className="flex items-center gap-1 bg-amber-500 px-3 py-1.5 text-xs font-semibold uppercase text-white">
              {`${t('settings.upgradeToProBtn')} - ${t('settings.proMonthlyPrice')}`}
              <ChevronRight size={14} />
            </button>
          )}
        </div>
        {!f.isPro && (
          <div className="mt-4 border-t border-border pt-4">
            <div className="mb-2 text-sm font-semibold">{t('settings.proIncludes')}</div>
            <ul className="grid grid-cols-1 gap-2 sm:grid-cols-2">
              {(['proFeature1', 'proFeature2', 'proFeature3', 'proFeature4'] as const).map((k) => (
                <li key={k} className="flex items-center gap-2 text-sm">
                  <Check size={14} className="text-green-500" />
                  {t(`settings.${k}`)}
                </li>
              ))}
            </ul>
          </div>
        )}
      </div>
    </div>
  )
}
