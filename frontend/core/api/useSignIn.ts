// The sign-in sequence as a screen runs it: open the page in the browser,
// then exchange the typed code. Each caller brings its own texts.
import { useCallback, useRef, useState } from 'react'
import { showToast } from '../store'
import { completeSignIn, displayName, openSignInPage } from './authClient'

export interface SignInTexts {
  openFailed: string
  welcome: (name: string) => string
  userFallback: string
  loginFailed: string
  // The console text of a failed user-info request.
  userInfoFailed?: string
}

export function useSignIn(texts: SignInTexts) {
  const [dialogOpen, setDialogOpen] = useState(false)
  const [code, setCode] = useState('')
  const [busy, setBusy] = useState(false)
  // State updates land after the click that caused them; the ref stops a second submit at once.
  const running = useRef(false)

  const open = useCallback(async () => {
    try {
      await openSignInPage()
      setDialogOpen(true)
    } catch (e) {
      console.error('Failed to open browser:', e)
      showToast(texts.openFailed, 'error')
    }
  }, [texts])

  const cancel = useCallback(() => {
    setDialogOpen(false)
    setCode('')
  }, [])

  const submit = useCallback(async () => {
    const trimmed = code.trim()
    if (!trimmed || running.current) return
    running.current = true
    setBusy(true)
    try {
      const user = await completeSignIn(trimmed, texts.userInfoFailed)
      setDialogOpen(false)
      setCode('')
      showToast(texts.welcome(displayName(user, texts.userFallback)), 'success')
    } catch (e) {
      console.error('Login failed:', e)
      showToast(texts.loginFailed, 'error')
    } finally {
      running.current = false
      setBusy(false)
    }
  }, [code, texts])

  return { dialogOpen, code, setCode, busy, open, cancel, submit, canSubmit: !busy && code.trim() !== '' }
}
