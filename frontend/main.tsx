import './core/index.css'
import { startApp } from './core/start'

// Pages of the browsing and workspace views are added here as they arrive, each loaded with its route.
startApp({
  pages: {},
})
