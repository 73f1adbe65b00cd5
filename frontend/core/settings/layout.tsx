import type { ReactNode } from 'react'
import { cn } from '../lib/utils'

export function SettingsSection({ title, description, action, children }: { title: string; description?: string; action?: ReactNode; children?: ReactNode }) {
  return (
    <section className="space-y-3">
      <div className="flex items-start justify-between gap-4">
        <div>
          <h3 className="text-sm font-semibold text-foreground">{title}</h3>
          {description && <p className="text-xs text-muted-foreground">{description}</p>}
        </div>
        {action && <div className="shrink-0">{action}</div>}
      </div>
      {children}
    </section>
  )
}

export function SettingsCard({ children, className = '' }: { children?: ReactNode; className?: string }) {
  return <div className={cn('divide-y divide-border/30 rounded-[8px] bg-secondary/30 shadow-minimal', className)}>{children}</div>
}

export interface SettingsRowProps {
  label: string
  description?: string
  action?: ReactNode
  onClick?: () => void
  children?: ReactNode
}

export function SettingsRow({ label, description, action, onClick, children }: SettingsRowProps) {
  const body = (
    <>
      <div className="min-w-0 flex-1 text-left">
        <div className="text-sm font-medium">{label}</div>
        {description && <div className="truncate text-xs text-muted-foreground">{description}</div>}
      </div>
      {(children || action) && (
        <div className="ml-4 flex shrink-0 items-center gap-3">
          {children}
          {action}
        </div>
      )}
    </>
  )
  const classes = 'flex w-full items-center px-4 py-3.5'
  if (onClick) {
    return (
      <button type="button" onClick={onClick} className={cn(classes, 'cursor-pointer hover:bg-secondary/50')}>
        {body}
      </button>
    )
  }
  return <div className={classes}>{body}</div>
}

export function SectionHeading({ title, description, rule = false }: { title: string; description: string; rule?: boolean }) {
  return (
    <div className={cn(rule && 'border-b-2 border-foreground pb-4')}>
      <h2 className="text-xl font-bold">{title}</h2>
      <p className="text-sm text-muted-foreground">{description}</p>
    </div>
  )
}
