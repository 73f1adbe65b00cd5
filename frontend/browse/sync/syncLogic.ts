// Pure rules of the local sync page: where a copy lands, which chosen skills
// collide with a target or with each other, and how two tools' lists compare.
import type { InstalledSkill } from '@core/types'

export interface SyncConflict {
  skill: InstalledSkill
  // Targets holding a skill of the same name, or another skill in the folder the copy writes.
  existsIn: string[]
  // The folder the copy writes, and the names of differently named skills already in it.
  folder: string
  folderHolders: string[]
}

// Chosen skills whose names give one folder: only the first of each group is copied.
export interface FolderClash {
  folder: string
  skills: InstalledSkill[]
}

export interface SkillListComparison {
  onlyInSource: InstalledSkill[]
  onlyInCompare: InstalledSkill[]
  inBoth: InstalledSkill[]
}

// Unicode White_Space, as the back end trims a name.
const WHITE_SPACE = '[\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000]'
const EDGES = new RegExp(`^${WHITE_SPACE}+|${WHITE_SPACE}+$`, 'gu')

function fnv1a64(text: string): string {
  let hash = 0xcbf29ce484222325n
  for (const byte of new TextEncoder().encode(text)) {
    hash ^= BigInt(byte)
    hash = (hash * 0x100000001b3n) & 0xffffffffffffffffn
  }
  return hash.toString(16)
}

/** The folder name the back end's install gives a skill name. */
export function sanitizeSkillDirName(name: string): string {
  const trimmed = name.replace(EDGES, '')
  if (!trimmed) return 'skill'
  const kept = trimmed
    .toLowerCase()
    .replace(/ /g, '-')
    .replace(/[^a-zA-Z0-9_-]/g, '')
  return kept || `skill-${fnv1a64(trimmed)}`
}

/** The last part of a path the back end answered, whichever separator it used. */
export function baseName(path: string): string {
  const parts = path.split(/[\\/]+/).filter(Boolean)
  return parts[parts.length - 1] ?? ''
}

const key = (name: string) => name.toLowerCase()

export function detectConflicts(
  sourceSkills: InstalledSkill[],
  selectedPaths: ReadonlySet<string>,
  targetSkills: ReadonlyMap<string, InstalledSkill[]>,
): SyncConflict[] {
  if (sourceSkills.length === 0 || targetSkills.size === 0) return []
  const conflicts: SyncConflict[] = []
  for (const skill of sourceSkills) {
    if (!selectedPaths.has(skill.path)) continue
    const folder = sanitizeSkillDirName(skill.name)
    const existsIn: string[] = []
    const folderHolders: string[] = []
    for (const [toolId, list] of targetSkills) {
      let hit = false
      for (const other of list) {
        if (key(other.name) === key(skill.name)) hit = true
        // A folder skill sits in a folder of its own; a single-file skill's name ends in ".md",
        // which a sanitised name never does.
        else if (baseName(other.path) === folder) {
          hit = true
          if (!folderHolders.includes(other.name)) folderHolders.push(other.name)
        }
      }
      if (hit) existsIn.push(toolId)
    }
    if (existsIn.length > 0) conflicts.push({ skill, existsIn, folder, folderHolders })
  }
  return conflicts
}

export function detectFolderClashes(chosen: InstalledSkill[]): FolderClash[] {
  const groups = new Map<string, InstalledSkill[]>()
  for (const skill of chosen) {
    const folder = sanitizeSkillDirName(skill.name)
    groups.set(folder, [...(groups.get(folder) ?? []), skill])
  }
  return [...groups].filter(([, skills]) => skills.length > 1).map(([folder, skills]) => ({ folder, skills }))
}

export function compareSkillLists(toolA: InstalledSkill[] | null, toolB: InstalledSkill[] | null): SkillListComparison {
  if (!toolA || !toolB) return { onlyInSource: [], onlyInCompare: [], inBoth: [] }
  const namesA = new Set(toolA.map((s) => key(s.name)))
  const namesB = new Set(toolB.map((s) => key(s.name)))
  return {
    onlyInSource: toolA.filter((s) => !namesB.has(key(s.name))),
    onlyInCompare: toolB.filter((s) => !namesA.has(key(s.name))),
    inBoth: toolA.filter((s) => namesB.has(key(s.name))),
  }
}
