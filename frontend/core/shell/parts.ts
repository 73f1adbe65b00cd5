// The shell lives in the core, which never imports the views; the entry module hands them in here.
import type { ComponentType } from 'react'

export const ROUTE_PATHS = [
  '/',
  '/marketplace',
  '/create',
  '/favorites',
  '/collections',
  '/installed',
  '/playground',
  '/sync',
  '/my-skills',
  '/settings',
] as const

export type RoutePath = (typeof ROUTE_PATHS)[number]

export interface SearchDialogProps {
  open: boolean
  onClose: () => void
}

export interface ShellParts {
  // A route without a page shows a "coming in a later release" panel.
  pages: Partial<Record<RoutePath, ComponentType>>
  SearchDialog: ComponentType<SearchDialogProps>
  UpdateChecker: ComponentType
  UserMenu: ComponentType<{ collapsed: boolean }>
}

const Empty = () => null

const defaults: ShellParts = {
  pages: {},
  SearchDialog: Empty,
  UpdateChecker: Empty,
  UserMenu: Empty,
}

let parts: ShellParts = defaults

export function configureShell(given: Partial<ShellParts>): void {
  parts = { ...defaults, ...given }
}

export function shellParts(): ShellParts {
  return parts
}
