import { lazy } from 'react'
import './core/index.css'
import { startApp } from './core/start'
import { UserMenu } from './core/components/UserMenu'
import { UpdateChecker } from './workspace/update/UpdateChecker'

// Pages of the browsing and workspace views are added here as they arrive, each loaded with its route.
startApp({
  pages: {
    '/installed': lazy(() => import('./browse/installed/InstalledPage')),
    '/settings': lazy(() => import('./core/settings/SettingsPage')),
    '/sync': lazy(() => import('./browse/sync/SyncPage')),
    '/favorites': lazy(() => import('./browse/favorites/FavoritesPage')),
    '/collections': lazy(() => import('./browse/favorites/CollectionsPage')),
    '/create': lazy(() => import('./workspace/create/CreatePage')),
  },
  UserMenu,
  UpdateChecker,
})
