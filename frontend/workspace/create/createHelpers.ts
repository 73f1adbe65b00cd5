// The skill package the create page edits: a list of files, one of them SKILL.md at the top.
// Everything here is pure: same arguments, same result, no input or output.
import { strToU8 } from 'fflate'
import { Globe, Link2, Lock, type LucideIcon } from 'lucide-react'
import type { SkillFileKind, SkillFileUpload, SkillVisibility } from '@core/api/contentApi'

export type { SkillFileKind, SkillFileUpload }

export interface PackageFile {
  path: string
  data: Uint8Array
  /** Absent exactly when the file is binary. */
  text?: string
  isBinary: boolean
  size: number
}

/** 30 MiB: the limit of a package and of an imported archive (inclusive). */
export const MAX_PACKAGE_BYTES = 30 * 1024 * 1024
export const MAX_PACKAGE_MB = MAX_PACKAGE_BYTES / (1024 * 1024)
/** Text files below this size travel inline in the file registration. */
export const INLINE_TEXT_LIMIT = 2 * 1024 * 1024

export const SKILL_CATEGORIES = [
  { id: 'development', labelKey: 'create.categories.development' },
  { id: 'devops', labelKey: 'create.categories.devops' },
  { id: 'testing', labelKey: 'create.categories.testing' },
  { id: 'documentation', labelKey: 'create.categories.documentation' },
  { id: 'ai-ml', labelKey: 'create.categories.aiMl' },
  { id: 'frontend', labelKey: 'create.categories.frontend' },
  { id: 'backend', labelKey: 'create.categories.backend' },
  { id: 'security', labelKey: 'create.categories.security' },
  { id: 'other', labelKey: 'create.categories.other' },
] as const

export interface VisibilityOption {
  id: SkillVisibility
  labelKey: string
  descKey: string
  icon: LucideIcon
}

export const VISIBILITY_OPTIONS: VisibilityOption[] = [
  { id: 'public', labelKey: 'create.visibility.public.label', descKey: 'create.visibility.public.desc', icon: Globe },
  { id: 'unlisted', labelKey: 'create.visibility.unlisted.label', descKey: 'create.visibility.unlisted.desc', icon: Link2 },
  { id: 'private', labelKey: 'create.visibility.private.label', descKey: 'create.visibility.private.desc', icon: Lock },
]

export function encodeText(text: string): Uint8Array {
  return strToU8(text)
}

/** UTF-8 to text; a leading byte-order mark stays, so the text encodes back to the same bytes; invalid sequences become U+FFFD. Never throws. */
export function decodeText(bytes: Uint8Array): string {
  const text = new TextDecoder('utf-8', { fatal: false, ignoreBOM: true }).decode(bytes)
  return text
}

export function createTextFile(path: string, text: string): PackageFile {
  const data = encodeText(text)
  return { path, data, text, isBinary: false, size: data.length }
}

// Unicode white space as the slug rule means it, the byte-order mark included.
const WS = '\\s\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff'

export function slugify(text: string): string {
  const slug = text
    .replace(new RegExp(`^[${WS}]+|[${WS}]+$`, 'g'), '')
    .toLowerCase()
    .replace(new RegExp(`[^a-z0-9${WS}-]`, 'g'), '')
    .replace(new RegExp(`[${WS}]+`, 'g'), '-')
    .replace(/-+/g, '-')
    .replace(/^-|-$/g, '')
  return slug || 'skill'
}

/** Control bytes among the first 512: binary when more than 30 % of them. */
export function isBinaryContent(bytes: Uint8Array): boolean {
  const n = Math.min(bytes.length, 512)
  if (n === 0) return false
  let count = 0
  for (let i = 0; i < n; i++) {
    const b = bytes[i]
    if ((b < 32 && b !== 9 && b !== 10 && b !== 13) || b === 127) count++
  }
  return 10 * count > 3 * n
}

function isValidUtf8(bytes: Uint8Array): boolean {
  try {
    new TextDecoder('utf-8', { fatal: true }).decode(bytes)
    return true
  } catch {
    return false
  }
}

/**
 * Whether bytes must be carried as they are. Besides the control-byte test, anything that is not
 * valid UTF-8 or holds a NUL is binary: decoding it to text would change its bytes.
 */
export function isBinaryFile(bytes: Uint8Array): boolean {
  return isBinaryContent(bytes) || bytes.includes(0) || !isValidUtf8(bytes)
}

/** A package file from bytes read elsewhere (an archive): text only when it decodes losslessly. */
export function fileFromBytes(path: string, data: Uint8Array): PackageFile {
  const isBinary = isBinaryFile(data)
  return isBinary ? { path, data, isBinary, size: data.length } : { path, data, text: decodeText(data), isBinary, size: data.length }
}

const CONTENT_TYPES: [string[], string][] = [
  [['.md'], 'text/markdown'],
  [['.json'], 'application/json'],
  [['.txt', '.ts'], 'text/plain'],
  [['.js'], 'application/javascript'],
  [['.py'], 'text/x-python'],
  [['.sh'], 'text/x-shellscript'],
]

export function contentTypeForPath(path: string): string {
  const lower = path.toLowerCase()
  for (const [suffixes, type] of CONTENT_TYPES) if (suffixes.some((s) => lower.endsWith(s))) return type
  return 'application/octet-stream'
}

export function fileKindForPath(path: string): SkillFileKind {
  const lower = path.toLowerCase()
  if (lower === 'skill.md') return 'skill_md'
  if (lower.includes('manifest')) return 'manifest'
  if (lower.startsWith('assets/')) return 'asset'
  return 'other'
}

export function isSkillMdPath(path: string): boolean {
  return path.toLowerCase() === 'skill.md'
}

/** The name a file is installed under: the top-level SKILL.md in the letter case the listings look for. */
export function installedPath(path: string): string {
  return isSkillMdPath(path) ? 'SKILL.md' : path
}

export function hasSkillMd(files: PackageFile[]): boolean {
  return files.some((f) => isSkillMdPath(f.path))
}

export function totalPackageSize(files: PackageFile[]): number {
  return files.reduce((sum, f) => sum + f.size, 0)
}

/**
 * A relative path the install commands will accept: split at "/" and "\", no empty, "." or ".."
 * component, no leading drive ("C:") and no NUL. A ":" elsewhere is part of a name, as on disk.
 */
export function isSafePackagePath(path: string): boolean {
  if (!path || path.includes('\0') || /^[A-Za-z]:/.test(path)) return false
  return path.split(/[/\\]/).every((part) => part !== '' && part !== '.' && part !== '..')
}

/** Two paths name the same file when they match ignoring case and separator. */
export function samePackagePath(a: string, b: string): boolean {
  const norm = (p: string) => p.replace(/\\/g, '/').toLowerCase()
  return norm(a) === norm(b)
}
