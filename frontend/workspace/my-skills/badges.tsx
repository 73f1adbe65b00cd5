import { ArrowDown, ArrowUp, Check, CircleHelp, Cloud, TriangleAlert, type LucideIcon } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { cn } from '@core/lib/utils'

/** The state of a local copy; "unknown" when its status could not be worked out. */
export type SyncStatus = 'in_sync' | 'local_changes' | 'remote_changes' | 'conflict' | 'not_synced' | 'unknown'

interface StatusStyle {
  icon: LucideIcon
  colorClass: string
  bgClass: string
  i18nKey: string
}

export const syncStatusStyles: Record<SyncStatus, StatusStyle> = {
  in_sync: { icon: Check, colorClass: 'text-green-700 dark:text-green-400', bgClass: 'bg-green-100 dark:bg-green-900/30 border-green-300 dark:border-green-700', i18nKey: 'mySkills.status.inSync' },
  local_changes: { icon: ArrowUp, colorClass: 'text-blue-700 dark:text-blue-400', bgClass: 'bg-blue-100 dark:bg-blue-900/30 border-blue-300 dark:border-blue-700', i18nKey: 'mySkills.status.localChanges' },
  remote_changes: { icon: ArrowDown, colorClass: 'text-orange-700 dark:text-orange-400', bgClass: 'bg-orange-100 dark:bg-orange-900/30 border-orange-300 dark:border-orange-700', i18nKey: 'mySkills.status.remoteChanges' },
  conflict: { icon: TriangleAlert, colorClass: 'text-red-700 dark:text-red-400', bgClass: 'bg-red-100 dark:bg-red-900/30 border-red-300 dark:border-red-700', i18nKey: 'mySkills.status.conflict' },
  not_synced: {
    icon: Cloud,
    colorClass: 'text-gray-600 dark:text-gray-400',
    bgClass: 'bg-gray-100 dark:bg-gray-800 border-gray-300 dark:border-gray-600',
    i18nKey: 'mySkills.status.notSynced',
  },
  unknown: {
    icon: CircleHelp,
    colorClass: 'text-gray-600 dark:text-gray-300',
    bgClass: 'bg-gray-100 dark:bg-gray-800 border-gray-400 dark:border-gray-500',
    i18nKey: 'mySkills.status.unknown',
  },
}

export function SyncStatusBadge({ status }: { status: SyncStatus }) {
  const { t } = useTranslation()
  const style = syncStatusStyles[status] ?? syncStatusStyles.unknown
  const Icon = style.icon
  return (
    <span
      className={cn('inline-flex items-center gap-1 border px-1.5 py-0.5 text-xs font-medium', style.colorClass, style.bgClass)}
      data-testid="sync-status"
      data-status={status}
    >
      <Icon className="h-3 w-3" aria-hidden />
      {t(style.i18nKey)}
    </span>
  )
}

// Written out whole so the stylesheet's scan finds every class.
const TAG_COLOURS: Record<string, string> = {
  green: 'bg-green-100 text-green-800 dark:bg-green-900/30 dark:text-green-400',
  yellow: 'bg-yellow-100 text-yellow-800 dark:bg-yellow-900/30 dark:text-yellow-400',
  red: 'bg-red-100 text-red-800 dark:bg-red-900/30 dark:text-red-400',
  purple: 'bg-purple-100 text-purple-800 dark:bg-purple-900/30 dark:text-purple-400',
  blue: 'bg-blue-100 text-blue-800 dark:bg-blue-900/30 dark:text-blue-400',
  orange: 'bg-orange-100 text-orange-800 dark:bg-orange-900/30 dark:text-orange-400',
  gray: 'bg-gray-100 text-gray-600',
}

const tagClass = 'inline-block px-1.5 py-0.5 text-xs font-medium'

const CHANGE_KINDS: Record<string, { key: string; colour: string }> = {
  added: { key: 'mySkills.diff.added', colour: 'green' },
  modified: { key: 'mySkills.diff.modified', colour: 'yellow' },
  deleted: { key: 'mySkills.diff.deleted', colour: 'red' },
}

/** A change kind the views do not know shows its raw text in gray. */
export function FileChangeBadge({ status }: { status: string }) {
  const { t } = useTranslation()
  const kind = CHANGE_KINDS[status]
  return <span className={cn(tagClass, TAG_COLOURS[kind?.colour ?? 'gray'])}>{kind ? t(kind.key) : status}</span>
}

const SOURCE_COLOURS: Record<string, string> = { cli: 'purple', web: 'blue', api: 'green', desktop: 'orange' }

export function VersionSourceBadge({ source }: { source?: string | null }) {
  const colour = (source && Object.hasOwn(SOURCE_COLOURS, source) && SOURCE_COLOURS[source]) || 'gray'
  return (
    <span className={cn(tagClass, TAG_COLOURS[colour])} data-source-colour={colour}>
      {source ?? ''}
    </span>
  )
}
