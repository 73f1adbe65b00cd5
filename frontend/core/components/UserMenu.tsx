import { useEffect, useMemo, useRef, useState } from 'react'
import { ChevronDown, Heart, LogIn, LogOut, User } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { getApiBaseUrl } from '../api/buildSettings'
import { displayName } from '../api/authClient'
import { useSignIn } from '../api/useSignIn'
import { cn } from '../lib/utils'
import { useAppStore } from '../store'
import { SignInCodeDialog } from './SignInCodeDialog'

const ITEM = 'flex w-full items-center gap-2 px-3 py-2 text-sm font-semibold uppercase tracking-wider'

export function UserMenu({ collapsed = false }: { collapsed?: boolean }) {
  const { t } = useTranslation()
  const isAuthenticated = useAppStore((s) => s.isAuthenticated)
  const user = useAppStore((s) => s.user)
  const [menuOpen, setMenuOpen] = useState(false)
  const texts = useMemo(
    () => ({
      openFailed: t('userMenu.openBrowserFailed'),
      welcome: (name: string) => t('userMenu.welcome', { name }),
      userFallback: t('userMenu.userFallback'),
      loginFailed: t('userMenu.loginFailed'),
      userInfoFailed: t('userMenu.userInfoFailed'),
    }),
    [t],
  )
  const signIn = useSignIn(texts)
  // Signing in here puts the account button in the sign-in button's place: the focus goes on to it
  // rather than falling to the page.
  const account = useRef<HTMLButtonElement>(null)
  const fromDialog = useRef(false)
  useEffect(() => {
    if (signIn.dialogOpen) {
      fromDialog.current = true
      return
    }
    const lost = !document.activeElement || document.activeElement === document.body
    if (isAuthenticated && fromDialog.current && lost) account.current?.focus()
    fromDialog.current = false
  }, [isAuthenticated, signIn.dialogOpen])

  if (!isAuthenticated) {
    return (
      <>
        <button
          type="button"
          onClick={signIn.open}
          title={collapsed ? t('userMenu.signIn') : undefined}
          aria-label={t('userMenu.signIn')}
          className={cn(
            'flex w-full items-center gap-2 border-2 border-transparent p-2 text-sm font-semibold uppercase tracking-wider text-foreground hover:border-foreground hover:bg-background',
            collapsed && 'justify-center',
          )}
        >
          <LogIn size={18} />
          {!collapsed && t('userMenu.signIn')}
        </button>
        {signIn.dialogOpen && (
          <SignInCodeDialog
            session={signIn}
            title={t('userMenu.signInTitle')}
            description={t('userMenu.enterCodeDesc')}
            placeholder={t('userMenu.enterCodePlaceholder')}
            submitLabel={t('userMenu.signIn')}
            busyLabel={t('userMenu.signingIn')}
            cancelLabel={t('common.cancel')}
            cancelOnEscape={false}
          />
        )}
      </>
    )
  }

  const name = displayName(user, t('userMenu.userFallback'))
  const avatarSize = collapsed ? 28 : 32
  return (
    <div className="relative">
      {menuOpen && <div data-testid="menu-backdrop" className="fixed inset-0 z-40" onClick={() => setMenuOpen(false)} />}
      {menuOpen && (
        <div
          role="menu"
          className={cn(
            'absolute z-50 border-2 border-foreground bg-background',
            collapsed ? 'bottom-0 left-full ml-1 min-w-[160px]' : 'bottom-full left-0 right-0 mb-1',
          )}
        >
          <a
            role="menuitem"
            href={`${getApiBaseUrl()}/app/favorites`}
            target="_blank"
            rel="noopener noreferrer"
            onClick={() => setMenuOpen(false)}
            className={cn(ITEM, 'hover:bg-secondary')}
          >
            <Heart size={16} />
            {t('userMenu.myFavorites')}
          </a>
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              useAppStore.getState().logout()
              setMenuOpen(false)
              useAppStore.getState().showToast(t('userMenu.loggedOut'), 'info')
            }}
            className={cn(ITEM, 'text-red-600 hover:bg-red-50 dark:hover:bg-red-950')}
          >
            <LogOut size={16} />
            {t('userMenu.signOut')}
          </button>
        </div>
      )}
      <button
        ref={account}
        type="button"
        data-testid="account-button"
        onClick={() => setMenuOpen((open) => !open)}
        title={collapsed ? name : undefined}
        className={cn('flex w-full items-center gap-2 border-2 border-transparent p-1.5 hover:border-foreground hover:bg-background', collapsed && 'justify-center')}
      >
        {user?.avatar_url ? (
          <img src={user.avatar_url} alt="" style={{ width: avatarSize, height: avatarSize }} className="shrink-0" />
        ) : (
          <span className="flex shrink-0 items-center justify-center bg-foreground text-background" style={{ width: avatarSize, height: avatarSize }}>
            <User size={collapsed ? 14 : 16} />
          </span>
        )}
        {!collapsed && (
          <>
            <span className="min-w-0 flex-1 truncate text-left font-bold">{name}</span>
            <ChevronDown size={16} />
          </>
        )}
      </button>
    </div>
  )
}

export default UserMenu
