// Whether the agent is installed and has an API key, read from the back end's dependency check.
import { useCallback, useEffect, useRef, useState } from 'react'
import { invoke } from '@core/bridge'
import type { DependencyStatus } from '../setup/types'

export interface ClaudeStatus {
  status: DependencyStatus | null
  loading: boolean
  refresh: () => Promise<void>
  needsSetup: boolean
}

export function useClaudeStatus(): ClaudeStatus {
  const [status, setStatus] = useState<DependencyStatus | null>(null)
  const [loading, setLoading] = useState(true)
  const alive = useRef(true)

  const refresh = useCallback(async () => {
    setLoading(true)
    try {
      const next = await invoke<DependencyStatus>('check_dependencies')
      if (alive.current) setStatus(next)
    } catch (e) {
      console.error('Failed to check dependencies:', e)
    } finally {
      if (alive.current) setLoading(false)
    }
  }, [])

  useEffect(() => {
    alive.current = true
    void refresh()
    return () => {
      alive.current = false
    }
  }, [refresh])

  const needsSetup = !loading && !(status?.claude_code.installed === true && status?.config.api_key_set === true)
  return { status, loading, refresh, needsSetup }
}
