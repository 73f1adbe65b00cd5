import './core/index.css'
import { startApp } from './core/start'
import { UpdateChecker } from './workspace/update/UpdateChecker'

// Pages of the browsing and workspace views are added here as they arrive, each loaded with its route.
startApp({
  pages: {},
  UpdateChecker,
})
