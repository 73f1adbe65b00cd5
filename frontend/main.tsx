import { StrictMode } from 'react'
import { createRoot } from 'react-dom/client'
import './core/index.css'

function App() {
  return <main className="p-6">Vantorel Desktop</main>
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
)
