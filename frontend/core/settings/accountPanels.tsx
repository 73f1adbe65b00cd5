// Pieces shared by the subscription and usage sections.
import { useEffect } from 'react'
import type { TFunction } from 'i18next'
import { Box, User } from 'lucide-react'
import type { ReactNode } from 'react'
import { hostBridge } from '../bridge'
import { getApiBaseUrl } from '../api/buildSettings'
import { useAccountData } from '../api/useAccountData'
import { cn } from '../lib/utils'
import { useAppStore } from '../store'
import type { AccountFigures } from './quota'
import { SectionHeading } from './layout'

export function openAccountPage(path: '/web/account/billing' | '/web/account/usage'): void {
  // A page that cannot be opened shows nothing.
  hostBridge.open(`${getApiBaseUrl()}${path}`).catch(() => {})
}

/** The account figures, loaded when the section mounts and at each sign-in. */
export function useSectionAccount() {
  const isAuthenticated = useAppStore((s) => s.isAuthenticated)
  const data = useAccountData()
  const { loadAccountData } = data
  useEffect(() => {
    if (isAuthenticated) void loadAccountData()
  }, [isAuthenticated, loadAccountData])
  return { isAuthenticated, ...data }
}

export function SignedOutBox({ title, description, t }: { title: string; description: string; t: TFunction }) {
  return (
    <div className="space-y-6">
      <SectionHeading title={title} description={description} rule />
      <div className="flex flex-col items-center gap-3 border-2 border-foreground p-8 text-center">
        <User size={48} className="text-muted-foreground/50" />
        <p>{t('settings.signInToView')}</p>
      </div>
    </div>
  )
}

// Height utility classes: a bare length here would be no class at all and the block would collapse.
type HeightClass = `h-${string}`

export function LoadingBlocks({ title, heights }: { title: string; heights: [HeightClass, HeightClass] }) {
  return (
    <div className="space-y-6" data-testid="account-loading">
      <h2 className="text-xl font-bold">{title}</h2>
      <div className={cn('animate-pulse bg-secondary', heights[0])} />
      <div className={cn('animate-pulse bg-secondary', heights[1])} />
    </div>
  )
}

export function FigureCard({ icon, iconClass, label, value, children }: { icon: ReactNode; iconClass: string; label: string; value: ReactNode; children?: ReactNode }) {
  return (
    <div className="space-y-3 border-2 border-foreground p-4">
      <div className="flex items-center gap-3">
        <div className={cn('flex h-10 w-10 shrink-0 items-center justify-center', iconClass)}>{icon}</div>
        <div>
          <div className="text-xs uppercase text-muted-foreground">{label}</div>
          <div className="text-xl font-bold" data-testid={`figure-${label}`}>
            {value}
          </div>
        </div>
      </div>
      {children}
    </div>
  )
}

export function DailyQuotaCard({ figures, t }: { figures: AccountFigures; t: TFunction }) {
  const filled = Math.min(100, (figures.dailyUsed / figures.quota) * 100)
  return (
    <FigureCard icon={<Box size={20} />} iconClass="bg-blue-500 text-white" label={t('settings.dailyQuota')} value={`${figures.remaining}/${figures.quota}`}>
      <div className="h-2 border border-foreground bg-secondary">
        <div data-testid="quota-bar" className="h-full bg-blue-500" style={{ width: `${filled}%` }} />
      </div>
      <p className="text-xs text-muted-foreground">{t('settings.resetsDaily')}</p>
    </FigureCard>
  )
}
