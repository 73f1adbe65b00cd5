import { createContext, forwardRef, useCallback, useContext, useRef, type ComponentPropsWithoutRef, type ElementRef } from 'react'
import * as DialogPrimitive from '@radix-ui/react-dialog'
import { X } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { cn } from '../../lib/utils'
import './dialog.css'

// Escape closes the dialog drawn on top. Radix learns which of its layers is on top only in a
// render after the change, so a key pressed just as a dialog opened over another reached the one
// beneath and closed both. The open dialogs are known here from the moment they are drawn, and
// the key is handled here.
interface OpenDialog {
  node: HTMLElement
  close: () => void
  onEscape: (event: KeyboardEvent) => void
}
const openDialogs = new Set<OpenDialog>()

// Portals are added to the body in the order they open, so the last in the document is drawn on top.
const drawnLater = (a: Node, b: Node) => Boolean(b.compareDocumentPosition(a) & Node.DOCUMENT_POSITION_FOLLOWING)

function onEscapeKey(event: KeyboardEvent) {
  if (event.key !== 'Escape' || event.isComposing || event.keyCode === 229 || event.defaultPrevented) return
  let top: OpenDialog | undefined
  for (const d of openDialogs) if (!top || drawnLater(d.node, top.node)) top = d
  if (!top) return
  // A dialog of another kind opened over this one looks after its own keys.
  const active = document.activeElement
  const owner = active instanceof Element ? active.closest('[role="dialog"],[role="alertdialog"]') : null
  if (owner && ![...openDialogs].some((d) => d.node.contains(owner)) && drawnLater(owner, top.node)) return
  top.onEscape(event)
  if (event.defaultPrevented) return
  event.preventDefault()
  top.close()
}

function track(dialog: OpenDialog) {
  if (openDialogs.size === 0) window.addEventListener('keydown', onEscapeKey, true)
  openDialogs.add(dialog)
  return () => {
    openDialogs.delete(dialog)
    if (openDialogs.size === 0) window.removeEventListener('keydown', onEscapeKey, true)
  }
}

// How a controlled dialog's content closes it.
const CloseDialog = createContext<(() => void) | null>(null)

export function Dialog(props: ComponentPropsWithoutRef<typeof DialogPrimitive.Root>) {
  const { open, onOpenChange } = props
  const close = open !== undefined && onOpenChange ? () => onOpenChange(false) : null
  return (
    <CloseDialog.Provider value={close}>
      <DialogPrimitive.Root {...props} />
    </CloseDialog.Provider>
  )
}
export const DialogTrigger = DialogPrimitive.Trigger
export const DialogPortal = DialogPrimitive.Portal
export const DialogClose = DialogPrimitive.Close

export const DialogOverlay = forwardRef<
  ElementRef<typeof DialogPrimitive.Overlay>,
  ComponentPropsWithoutRef<typeof DialogPrimitive.Overlay>
>(({ className, ...props }, ref) => (
  <DialogPrimitive.Overlay
    ref={ref}
    className={cn('fixed inset-0 z-50 bg-black/40 backdrop-blur-sm', className)}
    {...props}
  />
))
DialogOverlay.displayName = 'DialogOverlay'

export interface DialogContentProps extends ComponentPropsWithoutRef<typeof DialogPrimitive.Content> {
  showClose?: boolean
  /** The shadow drawn around the box, not under it: for a box whose content is redrawn often. */
  edgeShadow?: boolean
}

export const DialogContent = forwardRef<ElementRef<typeof DialogPrimitive.Content>, DialogContentProps>(
  ({ className, children, showClose = true, edgeShadow = false, onOpenAutoFocus, onCloseAutoFocus, onEscapeKeyDown, ...props }, ref) => {
    const { t } = useTranslation()
    // A dialog opened from a view's own state has no trigger to go back to: return to the opener.
    const opener = useRef<HTMLElement | null>(null)
    const close = useContext(CloseDialog)
    const latest = useRef({ close, onEscapeKeyDown })
    latest.current = { close, onEscapeKeyDown }
    const untrack = useRef<(() => void) | null>(null)
    const tracked = close !== null
    // A ref callback: it runs as the content is drawn or removed, not in a later effect.
    const setNode = useCallback(
      (node: HTMLDivElement | null) => {
        untrack.current?.()
        untrack.current = null
        if (node && tracked)
          untrack.current = track({ node, close: () => latest.current.close?.(), onEscape: (e) => latest.current.onEscapeKeyDown?.(e) })
        if (typeof ref === 'function') ref(node)
        else if (ref) ref.current = node
      },
      [ref, tracked],
    )
    return (
      <DialogPortal>
        <DialogOverlay />
        <DialogPrimitive.Content
          ref={setNode}
          className={cn(
            'fixed left-1/2 top-1/2 z-50 w-full max-w-lg -translate-x-1/2 -translate-y-1/2 border border-border-light bg-background shadow-middle',
            edgeShadow && 'shadow-none',
            className,
          )}
          onOpenAutoFocus={(event) => {
            opener.current = document.activeElement instanceof HTMLElement ? document.activeElement : null
            onOpenAutoFocus?.(event)
          }}
          onCloseAutoFocus={(event) => {
            onCloseAutoFocus?.(event)
            const back = opener.current
            opener.current = null
            if (event.defaultPrevented || !back?.isConnected || back === document.body) return
            event.preventDefault()
            back.focus()
          }}
          // A tracked dialog's Escape is handled by onEscapeKey; Radix handles it for the others.
          onEscapeKeyDown={tracked ? (event) => event.preventDefault() : onEscapeKeyDown}
          {...props}
        >
          {edgeShadow && (
            <span className="vt-edge-shadow" aria-hidden="true" data-testid="edge-shadow">
              <span />
              <span />
              <span />
              <span />
            </span>
          )}
          {children}
          {showClose && (
            <DialogPrimitive.Close className="absolute right-4 top-4 opacity-70 transition-opacity hover:opacity-100 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-foreground">
              <X className="h-4 w-4" />
              <span className="sr-only">{t('common.close')}</span>
            </DialogPrimitive.Close>
          )}
        </DialogPrimitive.Content>
      </DialogPortal>
    )
  },
)
DialogContent.displayName = 'DialogContent'

export const DialogTitle = forwardRef<
  ElementRef<typeof DialogPrimitive.Title>,
  ComponentPropsWithoutRef<typeof DialogPrimitive.Title>
>(({ className, ...props }, ref) => (
  <DialogPrimitive.Title ref={ref} className={cn('text-lg font-semibold text-foreground', className)} {...props} />
))
DialogTitle.displayName = 'DialogTitle'

export const DialogDescription = forwardRef<
  ElementRef<typeof DialogPrimitive.Description>,
  ComponentPropsWithoutRef<typeof DialogPrimitive.Description>
>(({ className, ...props }, ref) => (
  <DialogPrimitive.Description ref={ref} className={cn('text-sm text-muted-foreground', className)} {...props} />
))
DialogDescription.displayName = 'DialogDescription'
