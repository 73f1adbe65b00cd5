// Keyboard behaviour of the dialogs that are not built on the Radix parts: the focus moves in
// when the dialog opens, Tab and Shift+Tab stay inside, Escape calls `onEscape` when given,
// and the focus goes back to where it was when the dialog closes.
import { useEffect, useRef, type RefObject } from 'react'

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
  '[contenteditable="true"]',
].join(',')

// jsdom lays nothing out, so every element there counts as shown.
const laidOut = (el: HTMLElement) => el.getClientRects().length > 0 || navigator.userAgent.includes('jsdom')

// A control taken out of the Tab order (the palette's rows, moved through with the arrow keys) is no
// stop of the cycle: counted as the last one, Tab from the real last control would leave the dialog.
const outOfTabOrder = (el: HTMLElement) => Number.parseInt(el.getAttribute('tabindex') ?? '', 10) < 0

export function focusableIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !outOfTabOrder(el) && !el.closest('[inert]') && laidOut(el))
}

// Open dialogs, innermost last: only the innermost one answers the keyboard.
const stack: HTMLElement[] = []

export interface DialogFocusOptions {
  /** For a dialog that stays mounted while closed. */
  open?: boolean
  /** Left out where Escape does nothing. */
  onEscape?: () => void
  /** False: the dialog itself takes the focus, for forms whose field must not take it by itself. */
  focusFirst?: boolean
}

export function useDialogFocus(ref: RefObject<HTMLElement | null>, { open = true, onEscape, focusFirst = true }: DialogFocusOptions = {}) {
  const escape = useRef(onEscape)
  escape.current = onEscape

  useEffect(() => {
    const box = ref.current
    if (!open || !box) return
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null
    stack.push(box)
    if (!box.contains(document.activeElement)) {
      const first = focusFirst ? focusableIn(box).find((el) => el.tagName !== 'A') : undefined
      if (first) first.focus()
      else {
        if (!box.hasAttribute('tabindex')) box.tabIndex = -1
        box.focus()
      }
    }

    const onKeyDown = (event: KeyboardEvent) => {
      if (stack[stack.length - 1] !== box || event.defaultPrevented) return
      // Another kind of dialog drawn over this one looks after its own keys.
      const active = document.activeElement
      const owner = active instanceof Element ? active.closest('[role="dialog"],[role="alertdialog"]') : null
      if (owner && owner !== box && !box.contains(owner)) return
      if (event.key === 'Escape') {
        if (!escape.current) return
        event.preventDefault()
        escape.current()
        return
      }
      if (event.key !== 'Tab') return
      const items = focusableIn(box)
      if (items.length === 0) {
        event.preventDefault()
        box.focus()
        return
      }
      const first = items[0]
      const last = items[items.length - 1]
      const inside = box.contains(active)
      if (event.shiftKey && (!inside || active === first || active === box)) {
        event.preventDefault()
        last.focus()
      } else if (!event.shiftKey && (!inside || active === last)) {
        event.preventDefault()
        first.focus()
      }
    }
    document.addEventListener('keydown', onKeyDown)

    return () => {
      document.removeEventListener('keydown', onKeyDown)
      stack.splice(stack.lastIndexOf(box), 1)
      const now = document.activeElement
      // Give the focus back unless the user has already put it somewhere else.
      const lost = !now || now === document.body || box.contains(now) || !now.isConnected
      if (lost && opener?.isConnected) opener.focus()
    }
  }, [open, ref])
}
