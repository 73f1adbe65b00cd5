import { lazy } from 'react'
import './core/index.css'
import { startApp } from './core/start'
import { UserMenu } from './core/components/UserMenu'
import { UpdateChecker } from './workspace/update/UpdateChecker'
import { SearchDialog } from './browse/search/SearchDialog'

// Pages of the browsing and workspace views are added here as they arrive, each loaded with its route.
startApp({
  pages: {
    '/': lazy(() => import('./browse/discover/DiscoverPage')),
    '/settings': lazy(() => import('./core/settings/SettingsPage')),
  },
  UserMenu,
  UpdateChecker,
  SearchDialog,
})
