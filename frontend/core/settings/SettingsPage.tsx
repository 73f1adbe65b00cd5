import { useState } from 'react'
import { ChartColumn, CreditCard, Key, Palette, User, type LucideIcon } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { clearResponseCache } from '../cache'
import { getLanguage, setLanguage } from '../i18n'
import { cn } from '../lib/utils'
import { useAppStore } from '../store'
import { APP_VERSION } from '../api/buildSettings'
import { AccountSection } from './AccountSection'
import { AppearanceSection } from './AppearanceSection'
import { settingsApiKeysSection } from './parts'
import { SubscriptionSection } from './SubscriptionSection'
import { UsageSection } from './UsageSection'

type SectionId = 'account' | 'subscription' | 'usage' | 'api-keys' | 'appearance'

const SECTIONS: { id: SectionId; label: string; description: string; Icon: LucideIcon }[] = [
  { id: 'account', label: 'settingsNav.account', description: 'settingsNav.accountDesc', Icon: User },
  { id: 'subscription', label: 'settingsNav.subscription', description: 'settingsNav.subscriptionDesc', Icon: CreditCard },
  { id: 'usage', label: 'settingsNav.usage', description: 'settingsNav.usageDesc', Icon: ChartColumn },
  { id: 'api-keys', label: 'settingsNav.apiKeys', description: 'settingsNav.apiKeysDesc', Icon: Key },
  { id: 'appearance', label: 'settingsNav.appearance', description: 'settingsNav.appearanceDesc', Icon: Palette },
]

export function SettingsPage() {
  const { t } = useTranslation()
  const theme = useAppStore((s) => s.theme)
  const setTheme = useAppStore((s) => s.setTheme)
  const user = useAppStore((s) => s.user)
  const isAuthenticated = useAppStore((s) => s.isAuthenticated)
  const [section, setSection] = useState<SectionId>('account')
  const [currentLang, setCurrentLang] = useState(getLanguage)

  const onLanguageChange = (lang: string) => {
    setLanguage(lang)
    setCurrentLang(lang)
  }
  const onClearCache = () => {
    clearResponseCache()
    useAppStore.getState().showToast(t('settings.cacheCleared'), 'success')
  }
  const onLogout = () => {
    useAppStore.getState().logout()
    useAppStore.getState().showToast(t('settings.loggedOut'), 'info')
  }

  const ApiKeysSection = settingsApiKeysSection()

  return (
    <div className="flex h-full">
      <aside className="flex w-56 shrink-0 flex-col border-r-2 border-foreground bg-secondary">
        <div className="border-b-2 border-foreground p-4">
          <h1 className="text-xl font-bold tracking-tight">{t('settings.title')}</h1>
        </div>
        <nav className="flex-1 space-y-1 overflow-y-auto p-2" aria-label={t('settingsNav.sections')}>
          {SECTIONS.map(({ id, label, description, Icon }) => {
            const on = section === id
            return (
              <button
                key={id}
                type="button"
                aria-current={on ? 'page' : undefined}
                onClick={() => setSection(id)}
                className={cn(
                  'flex w-full items-center gap-3 border-2 p-2 text-left',
                  on ? 'border-foreground bg-foreground text-background' : 'border-transparent hover:border-foreground hover:bg-background',
                )}
              >
                <Icon size={18} className="shrink-0" />
                <span className="min-w-0">
                  <span className="block text-sm font-semibold uppercase tracking-wider">{t(label)}</span>
                  <span className={cn('block truncate text-xs', on ? 'opacity-70' : 'text-muted-foreground')}>{t(description)}</span>
                </span>
              </button>
            )
          })}
        </nav>
        <div className="border-t-2 border-foreground p-4 text-xs uppercase tracking-wider text-muted-foreground">v{APP_VERSION}</div>
      </aside>
      <div className="flex-1 overflow-y-auto">
        <div className="max-w-2xl p-6">
          {section === 'account' && <AccountSection user={user} isAuthenticated={isAuthenticated} onLogout={onLogout} t={t} />}
          {section === 'subscription' && <SubscriptionSection t={t} />}
          {section === 'usage' && <UsageSection t={t} currentLang={currentLang} />}
          {section === 'api-keys' && <ApiKeysSection t={t} />}
          {section === 'appearance' && (
            <AppearanceSection theme={theme} setTheme={setTheme} currentLang={currentLang} onLanguageChange={onLanguageChange} onClearCache={onClearCache} t={t} />
          )}
        </div>
      </div>
    </div>
  )
}

export default SettingsPage
