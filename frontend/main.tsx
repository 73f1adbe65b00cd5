import { lazy } from 'react'
import './core/index.css'
import { startApp } from './core/start'
import { configureSettings } from './core/settings/parts'
import { UserMenu } from './core/components/UserMenu'
import { UpdateChecker } from './workspace/update/UpdateChecker'

configureSettings({ ApiKeysSection: lazy(() => import('./workspace/apikeys/ApiKeysSection')) })

// Pages of the browsing and workspace views are added here as they arrive, each loaded with its route.
startApp({
  pages: {
    '/installed': lazy(() => import('./browse/installed/InstalledPage')),
    '/settings': lazy(() => import('./core/settings/SettingsPage')),
    '/playground': lazy(() => import('./workspace/playground/PlaygroundPage')),
    '/sync': lazy(() => import('./browse/sync/SyncPage')),
    '/favorites': lazy(() => import('./browse/favorites/FavoritesPage')),
    '/collections': lazy(() => import('./browse/favorites/CollectionsPage')),
    '/create': lazy(() => import('./workspace/create/CreatePage')),
  },
  UserMenu,
  UpdateChecker,
})
