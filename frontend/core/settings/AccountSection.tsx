import { useMemo } from 'react'
import type { TFunction } from 'i18next'
import { ExternalLink, LogIn, LogOut, User } from 'lucide-react'
import { getWebsiteUrl } from '../api/buildSettings'
import { displayName } from '../api/authClient'
import { useSignIn } from '../api/useSignIn'
import { SignInCodeDialog } from '../components/SignInCodeDialog'
import type { UserInfo } from '../types'
import { SectionHeading, SettingsCard, SettingsRow, SettingsSection } from './layout'

export interface AccountSectionProps {
  user: UserInfo | null
  isAuthenticated: boolean
  onLogout: () => void
  t: TFunction
}

export function AccountSection({ user, isAuthenticated, onLogout, t }: AccountSectionProps) {
  const texts = useMemo(
    () => ({
      openFailed: t('settings.browserOpenFailed'),
      welcome: (name: string) => `${t('settings.welcome')}, ${name}!`,
      userFallback: t('settings.userFallback'),
      loginFailed: t('settings.loginFailed'),
    }),
    [t],
  )
  const signIn = useSignIn(texts)

  if (!isAuthenticated) {
    return (
      <div className="space-y-6">
        <SectionHeading title={t('settingsNav.account')} description={t('settings.accountNotSignedIn')} />
        <SettingsCard className="flex flex-col items-center gap-3 divide-y-0 p-8 text-center">
          <User size={48} className="text-muted-foreground/50" />
          <h3 className="font-semibold">{t('settings.signInTitle')}</h3>
          <p className="text-sm text-muted-foreground">{t('settings.signInDesc')}</p>
          <button
            type="button"
            onClick={signIn.open}
            className="flex items-center gap-2 border-2 border-foreground bg-foreground px-4 py-2 text-sm font-semibold uppercase text-background hover:bg-background hover:text-foreground"
          >
            <LogIn size={16} />
            {t('common.login')}
          </button>
        </SettingsCard>
        {signIn.dialogOpen && (
          <SignInCodeDialog
            session={signIn}
            title={t('settings.signInTitle')}
            titleClassName="uppercase"
            description={t('settings.enterCodeDesc')}
            placeholder={t('settings.enterCode')}
            submitLabel={t('common.login')}
            busyLabel={t('settings.signingIn')}
            cancelLabel={t('common.cancel')}
            submitOnEnter
            autoFocus
          />
        )}
      </div>
    )
  }

  return (
    <div className="space-y-6">
      <SectionHeading title={t('settingsNav.account')} description={t('settings.accountDesc')} />
      <SettingsSection title={t('settings.profile')}>
        <SettingsCard className="flex items-center gap-4 divide-y-0 p-4">
          {user?.avatar_url ? (
            <img src={user.avatar_url} alt="" className="h-16 w-16 rounded-full" />
          ) : (
            <div data-testid="avatar-placeholder" className="flex h-16 w-16 items-center justify-center rounded-full bg-secondary">
              <User size={24} />
            </div>
          )}
          <div className="min-w-0">
            <div className="text-lg font-semibold">{displayName(user, t('settings.userFallback'))}</div>
            {user?.email && <div className="text-sm text-muted-foreground">{user.email}</div>}
            {user?.github_username && <div className="text-xs text-muted-foreground">@{user.github_username}</div>}
          </div>
        </SettingsCard>
      </SettingsSection>
      <SettingsSection title={t('settings.accountActions')}>
        <SettingsCard>
          <SettingsRow
            label={t('settings.viewOnVantorel')}
            description={t('settings.viewOnVantorelDesc')}
            action={
              <a href={`${getWebsiteUrl()}/account`} target="_blank" rel="noopener noreferrer" aria-label={t('settings.viewOnVantorel')} className="text-muted-foreground hover:text-foreground">
                <ExternalLink size={16} />
              </a>
            }
          />
          <SettingsRow label={t('settings.signOut')} description={t('settings.signOutDesc')} onClick={onLogout} action={<LogOut size={16} />} />
        </SettingsCard>
      </SettingsSection>
    </div>
  )
}
