import { ExternalLink, PanelLeftClose } from 'lucide-react'
import { NavLink } from 'react-router-dom'
import { useTranslation } from 'react-i18next'
import { hostBridge } from '../bridge'
import { Logo } from '../components/ui/logo'
import { cn } from '../lib/utils'
import { useAppStore } from '../store'
import { APP_VERSION, getWebsiteUrl } from '../api/buildSettings'
import { navItems } from './navItems'
import { shellParts } from './parts'

export interface SidebarProps {
  collapsed: boolean
  onCollapsedChange: (collapsed: boolean) => void
}

export function Sidebar({ collapsed, onCollapsedChange }: SidebarProps) {
  const { t } = useTranslation()
  const isAuthenticated = useAppStore((s) => s.isAuthenticated)
  const { UserMenu } = shellParts()
  const items = navItems(t).filter((item) => !item.authRequired || isAuthenticated)

  const openSite = () => {
    hostBridge.open(getWebsiteUrl()).catch((e) => console.error('Failed to open site:', e))
  }

  return (
    <aside
      className={cn(
        'flex h-full shrink-0 flex-col border-r-2 border-foreground bg-background transition-[width] duration-200',
        collapsed ? 'w-14' : 'w-56',
      )}
      aria-label={t('nav.sidebar')}
      data-testid="sidebar"
      data-collapsed={collapsed}
    >
      <div className="flex items-center border-b-2 border-foreground p-2">
        {collapsed ? (
          <button
            type="button"
            className="flex w-full justify-center p-1"
            title={t('nav.expandSidebar')}
            aria-label={t('nav.expandSidebar')}
            onClick={() => onCollapsedChange(false)}
          >
            <Logo size="sm" />
          </button>
        ) : (
          <>
            <button type="button" className="group flex flex-1 items-center gap-2 p-1 text-left" onClick={openSite}>
              <Logo size="md" />
              <span className="flex flex-col">
                <span className="font-bold leading-tight">VANTOREL</span>
                <span className="text-xs uppercase text-muted-foreground">Desktop</span>
              </span>
              <ExternalLink size={14} className="ml-auto hidden text-muted-foreground group-hover:block" />
            </button>
            <button
              type="button"
              className="p-1 text-muted-foreground hover:text-foreground"
              title={t('nav.collapseSidebar')}
              aria-label={t('nav.collapseSidebar')}
              onClick={() => onCollapsedChange(true)}
            >
              <PanelLeftClose size={18} />
            </button>
          </>
        )}
      </div>

      <nav className="flex flex-1 flex-col gap-1 overflow-y-auto p-2" aria-label={t('nav.pages')}>
        {items.map(({ path, icon: Icon, label }) => (
          <NavLink
            key={path}
            to={path}
            end
            title={collapsed ? label : undefined}
            aria-label={label}
            className={({ isActive }) =>
              cn(
                'flex items-center gap-3 border-2 px-3 py-2 text-sm font-bold uppercase transition-colors',
                collapsed && 'justify-center px-0',
                isActive
                  ? 'border-foreground bg-foreground text-background'
                  : 'border-transparent text-foreground hover:border-foreground',
              )
            }
          >
            <Icon size={18} />
            {!collapsed && <span>{label}</span>}
          </NavLink>
        ))}
      </nav>

      <div className="border-t-2 border-foreground p-2">
        <UserMenu collapsed={collapsed} />
      </div>

      {!collapsed && (
        <div className="pb-2 text-center text-xs uppercase text-muted-foreground">v{APP_VERSION}</div>
      )}
    </aside>
  )
}
