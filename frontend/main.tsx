import { lazy } from 'react'
import './core/index.css'
// Code is set in IBM Plex Mono, carried with the app (the system rarely has it); loaded only when code is shown.
import '@fontsource/ibm-plex-mono/latin-400.css'
import '@fontsource/ibm-plex-mono/latin-700.css'
import { startApp } from './core/start'
import { configureSettings } from './core/settings/parts'
import { UserMenu } from './core/components/UserMenu'
import { UpdateChecker } from './workspace/update/UpdateChecker'
import { SearchDialog } from './browse/search/SearchDialog'

configureSettings({ ApiKeysSection: lazy(() => import('./workspace/apikeys/ApiKeysSection')) })

// Every page loads with its route.
startApp({
  pages: {
    '/': lazy(() => import('./browse/discover/DiscoverPage')),
    '/installed': lazy(() => import('./browse/installed/InstalledPage')),
    '/settings': lazy(() => import('./core/settings/SettingsPage')),
    '/marketplace': lazy(() => import('./browse/marketplace/MarketplacePage')),
    '/playground': lazy(() => import('./workspace/playground/PlaygroundPage')),
    '/sync': lazy(() => import('./browse/sync/SyncPage')),
    '/favorites': lazy(() => import('./browse/favorites/FavoritesPage')),
    '/collections': lazy(() => import('./browse/favorites/CollectionsPage')),
    '/create': lazy(() => import('./workspace/create/CreatePage')),
    '/my-skills': lazy(() => import('./workspace/my-skills/MySkillsPage')),
  },
  UserMenu,
  UpdateChecker,
  SearchDialog,
})
