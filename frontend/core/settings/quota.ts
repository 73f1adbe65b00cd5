import type { AccountInfo, WeeklyUsageEntry } from '../api/authClient'

/** AI generations a day per account tier. */
export const dailyGenerationQuota: Record<string, number> = { free: 2, pro: 50 }

export function quotaForTier(tier: string | null | undefined): number {
  return Object.prototype.hasOwnProperty.call(dailyGenerationQuota, tier || 'free') ? dailyGenerationQuota[tier || 'free'] : 2
}

export interface AccountFigures {
  tier: string
  credits: number
  dailyUsed: number
  creditsUsedToday: number
  weeklyUsage: Required<WeeklyUsageEntry>[]
  subscriptionEnd?: string
  quota: number
  remaining: number
  isPro: boolean
}

// Every figure defaulted when absent or empty, as both sections show them.
export function accountFigures(account: AccountInfo | null | undefined): AccountFigures {
  const tier = account?.tier || 'free'
  const dailyUsed = account?.dailyUsed || 0
  const quota = quotaForTier(tier)
  return {
    tier,
    credits: account?.credits || 0,
    dailyUsed,
    creditsUsedToday: account?.creditsUsedToday || 0,
    weeklyUsage: (account?.weeklyUsage ?? []).map((w) => ({ date: w.date, count: w.count || 0, credits_used: w.credits_used || 0 })),
    subscriptionEnd: account?.subscriptionEnd || undefined,
    quota,
    remaining: Math.max(0, quota - dailyUsed),
    isPro: tier === 'pro',
  }
}
