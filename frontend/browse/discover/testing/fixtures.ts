// Small catalog records and reply helpers for the Discover tests.
import { useAppStore } from '@core/store'
import type { CatalogSkill, ToolInfo } from '@core/types'

export function skill(id: string, extra: Partial<CatalogSkill> = {}): CatalogSkill {
  return {
    id,
    name: `Skill ${id}`,
    slug: `skill-${id}`,
    description: `About ${id}`,
    author: 'ann',
    category: 'development',
    simple_score: 3,
    simple_rating: 'B',
    github_stars: 0,
    repo_url: '',
    skill_md_raw: `# ${id}`,
    ...extra,
  }
}

export const page = (ids: string[], totalPages?: number) => ({
  skills: ids.map((id) => skill(id)),
  pagination: totalPages === undefined ? {} : { totalPages },
})

export const tool = (id: string, installed = true): ToolInfo => ({
  id,
  name: id.toUpperCase(),
  installed,
  config_path: `/h/.${id}`,
  skills_path: `/h/.${id}/skills`,
  skills_count: 0,
})

export interface Deferred<T> {
  promise: Promise<T>
  resolve: (value: T) => void
  reject: (reason: unknown) => void
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void
  let reject!: (reason: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

const initial = useAppStore.getState()

// The store as a fresh start leaves it, with the given fields on top.
export function resetStore(fields: Partial<ReturnType<typeof useAppStore.getState>> = {}) {
  useAppStore.setState({ ...initial, ...fields }, true)
}
