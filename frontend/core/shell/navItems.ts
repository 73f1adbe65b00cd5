import type { TFunction } from 'i18next'
import { Cloud, CirclePlus, Folder, Heart, Package, Play, RefreshCw, Search, Settings, Store, type LucideIcon } from 'lucide-react'
import type { RoutePath } from './parts'

export interface NavItem {
  path: RoutePath
  icon: LucideIcon
  label: string
  authRequired?: true
}

export function navItems(t: TFunction): NavItem[] {
  return [
    { path: '/', icon: Search, label: t('nav.discover') },
    { path: '/marketplace', icon: Store, label: t('nav.marketplace') },
    { path: '/create', icon: CirclePlus, label: t('nav.create') },
    { path: '/favorites', icon: Heart, label: t('nav.favorites'), authRequired: true },
    { path: '/collections', icon: Folder, label: t('nav.collections'), authRequired: true },
    { path: '/installed', icon: Package, label: t('nav.skillsManager') },
    { path: '/playground', icon: Play, label: t('nav.playground') },
    { path: '/sync', icon: RefreshCw, label: t('nav.sync') },
    { path: '/my-skills', icon: Cloud, label: t('nav.mySkills'), authRequired: true },
    { path: '/settings', icon: Settings, label: t('nav.settings') },
  ]
}

// Label keys of the routes, for the placeholder panels.
export const ROUTE_LABEL_KEY: Record<RoutePath, string> = {
  '/': 'nav.discover',
  '/marketplace': 'nav.marketplace',
  '/create': 'nav.create',
  '/favorites': 'nav.favorites',
  '/collections': 'nav.collections',
  '/installed': 'nav.skillsManager',
  '/playground': 'nav.playground',
  '/sync': 'nav.sync',
  '/my-skills': 'nav.mySkills',
  '/settings': 'nav.settings',
}
