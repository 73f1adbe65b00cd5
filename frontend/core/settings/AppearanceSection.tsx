import type { TFunction } from 'i18next'
import { Check, ExternalLink, Moon, Sun } from 'lucide-react'
import { getWebsiteUrl, GITHUB_PROJECT_URL } from '../api/buildSettings'
import { cn } from '../lib/utils'
import type { Theme } from '../store'
import { APP_VERSION } from '../api/buildSettings'
import { SectionHeading, SettingsCard, SettingsRow, SettingsSection } from './layout'

export interface AppearanceSectionProps {
  theme: Theme
  setTheme: (theme: Theme) => void
  currentLang: string
  onLanguageChange: (lang: string) => void
  onClearCache: () => void
  t: TFunction
}

function Choice({ on, onClick, children }: { on: boolean; onClick: () => void; children: React.ReactNode }) {
  return (
    <button
      type="button"
      aria-pressed={on}
      onClick={onClick}
      className={cn('relative flex flex-1 flex-col items-center gap-2 rounded-[8px] border-2 p-4 transition-colors', on ? 'border-foreground bg-secondary/50' : 'border-border-light hover:border-foreground')}
    >
      {on && <Check size={16} strokeWidth={3} aria-hidden className="absolute right-2 top-2" />}
      {children}
    </button>
  )
}

function OutLink({ href, label }: { href: string; label: string }) {
  return (
    <a href={href} target="_blank" rel="noopener noreferrer" aria-label={label} className="text-muted-foreground hover:text-foreground">
      <ExternalLink size={16} />
    </a>
  )
}

export function AppearanceSection({ theme, setTheme, currentLang, onLanguageChange, onClearCache, t }: AppearanceSectionProps) {
  return (
    <div className="space-y-6">
      <SectionHeading title={t('settingsNav.appearance')} description={t('settings.appearanceDesc')} />
      <SettingsSection title={t('settings.theme')}>
        <SettingsCard className="p-3">
          <div className="flex gap-3">
            <Choice on={theme === 'light'} onClick={() => setTheme('light')}>
              <Sun size={24} />
              {t('settings.lightMode')}
            </Choice>
            <Choice on={theme === 'dark'} onClick={() => setTheme('dark')}>
              <Moon size={24} />
              {t('settings.darkMode')}
            </Choice>
          </div>
        </SettingsCard>
      </SettingsSection>
      <SettingsSection title={t('settings.language')}>
        <SettingsCard className="p-3">
          <div className="flex gap-3">
            <Choice on={currentLang === 'en'} onClick={() => onLanguageChange('en')}>
              {t('settings.english')}
            </Choice>
            <Choice on={currentLang === 'zh'} onClick={() => onLanguageChange('zh')}>
              {t('settings.chinese')}
            </Choice>
          </div>
        </SettingsCard>
      </SettingsSection>
      <SettingsSection title={t('settings.cacheTitle')}>
        <SettingsCard>
          <SettingsRow
            label={t('settings.clearCache')}
            description={t('settings.clearCacheDesc')}
            action={
              <button type="button" className="btn btn-secondary px-3 py-1 text-xs" onClick={onClearCache}>
                {t('settings.clear')}
              </button>
            }
          />
        </SettingsCard>
      </SettingsSection>
      <SettingsSection title={t('settings.about')}>
        <SettingsCard>
          <SettingsRow label={t('settings.appName')} description={`${t('settings.version')} ${APP_VERSION}`} />
          <SettingsRow label={t('settings.visitVantorel')} action={<OutLink href={getWebsiteUrl()} label={t('settings.visitVantorel')} />} />
          <SettingsRow label={t('settings.github')} action={<OutLink href={GITHUB_PROJECT_URL} label={t('settings.github')} />} />
        </SettingsCard>
      </SettingsSection>
    </div>
  )
}
