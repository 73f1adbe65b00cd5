import { useEffect, useRef } from 'react'
import { cn } from '../lib/utils'
import { useDialogFocus } from './ui/useDialogFocus'
import type { useSignIn } from '../api/useSignIn'
import { Backdrop } from './ui/backdrop'

export interface SignInCodeDialogProps {
  session: ReturnType<typeof useSignIn>
  title: string
  description: string
  placeholder: string
  submitLabel: string
  busyLabel: string
  cancelLabel: string
  /** Enter in the field submits (the settings page) or not (the user menu). */
  submitOnEnter?: boolean
  autoFocus?: boolean
  /** Escape cancels, except in the user menu's dialog, which reacts to its buttons only. */
  cancelOnEscape?: boolean
  titleClassName?: string
}

// Sign-in codes are eight characters long.
export const SIGN_IN_CODE_LENGTH = 8

export function SignInCodeDialog(props: SignInCodeDialogProps) {
  const field = useRef<HTMLInputElement>(null)
  const { autoFocus = false, cancelOnEscape = true, session } = props
  const panel = useRef<HTMLDivElement>(null)
  useDialogFocus(panel, { onEscape: cancelOnEscape ? session.cancel : undefined, focusFirst: autoFocus })
  useEffect(() => {
    if (autoFocus) field.current?.focus()
  }, [autoFocus])
  return (
    <Backdrop className="flex items-center justify-center bg-black/50">
      <div ref={panel} role="dialog" aria-modal="true" aria-label={props.title} className="mx-4 w-full max-w-sm border-2 border-foreground bg-background p-6">
        <h2 className={cn('mb-2 text-lg font-bold', props.titleClassName)}>{props.title}</h2>
        <p className="mb-4 text-sm text-muted-foreground">{props.description}</p>
        <input
          ref={field}
          className="input mb-4 w-full text-center font-mono text-lg tracking-widest"
          placeholder={props.placeholder}
          maxLength={SIGN_IN_CODE_LENGTH}
          value={session.code}
          onChange={(e) => session.setCode(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && props.submitOnEnter && !session.busy) void session.submit()
          }}
        />
        <div className="flex gap-2">
          <button type="button" className="btn btn-secondary flex-1" onClick={session.cancel}>
            {props.cancelLabel}
          </button>
          <button type="button" className="btn btn-primary flex-1 disabled:opacity-50" disabled={!session.canSubmit} onClick={() => void session.submit()}>
            {session.busy ? props.busyLabel : props.submitLabel}
          </button>
        </div>
      </div>
    </Backdrop>
  )
}
