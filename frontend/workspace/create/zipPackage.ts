// Skill packages as ZIP archives: one top-level folder holding SKILL.md and the rest.
import { unzipSync, zipSync, type Zippable } from 'fflate'
import { MAX_PACKAGE_BYTES, fileFromBytes, hasSkillMd, isSafePackagePath, type PackageFile } from './createHelpers'

/** More entries than this are refused before anything is inflated. */
export const MAX_ZIP_ENTRIES = 5000

export type ZipRefusal =
  | 'zipTooLarge'
  | 'tooManyFiles'
  | 'emptyZip'
  | 'missingRootFolder'
  | 'multipleRootFolders'
  | 'invalidPaths'
  | 'skillMdMissing'

export type ZipReadResult = { files: PackageFile[]; binaryCount: number } | { refusal: ZipRefusal }

/**
 * Reads a package archive. The archive's own declared sizes are checked first, so an archive that
 * would unpack beyond the package limit is refused before any entry is inflated. A damaged archive
 * throws.
 */
export function readZipPackage(bytes: Uint8Array): ZipReadResult {
  if (bytes.length > MAX_PACKAGE_BYTES) return { refusal: 'zipTooLarge' }

  // First pass: names and declared sizes only, in archive order.
  const entries: { name: string; size: number }[] = []
  unzipSync(bytes, {
    filter(info) {
      entries.push({ name: info.name, size: info.originalSize })
      return false
    },
  })
  const kept = entries.filter((e) => !e.name.startsWith('__MACOSX/'))
  if (kept.length > MAX_ZIP_ENTRIES) return { refusal: 'tooManyFiles' }
  if (kept.reduce((sum, e) => sum + e.size, 0) > MAX_PACKAGE_BYTES) return { refusal: 'zipTooLarge' }
  if (kept.length === 0) return { refusal: 'emptyZip' }

  const first = kept[0].name
  const slash = first.indexOf('/')
  if (slash <= 0) return { refusal: 'missingRootFolder' }
  const prefix = first.slice(0, slash + 1)

  const wanted: string[] = []
  const seen = new Set<string>()
  for (const { name } of kept) {
    if (!name.startsWith(prefix)) return { refusal: 'multipleRootFolders' }
    const rel = name.slice(prefix.length)
    if (rel === '' || rel.endsWith('/')) continue
    if (rel.includes('..') || !isSafePackagePath(rel)) return { refusal: 'invalidPaths' }
    const key = rel.replace(/\\/g, '/').toLowerCase()
    if (seen.has(key)) return { refusal: 'invalidPaths' }
    seen.add(key)
    wanted.push(name)
  }

  const names = new Set(wanted)
  const unpacked = unzipSync(bytes, { filter: (info) => names.has(info.name) })
  const files: PackageFile[] = []
  let binaryCount = 0
  for (const name of wanted) {
    const file = fileFromBytes(name.slice(prefix.length), unpacked[name] ?? new Uint8Array())
    if (file.isBinary) binaryCount++
    files.push(file)
  }
  if (!hasSkillMd(files)) return { refusal: 'skillMdMissing' }
  return { files, binaryCount }
}

/** The package as an archive in the layout the import reads back: every file under one folder. */
export function packageToZip(files: PackageFile[], folder: string): Uint8Array {
  const tree: Zippable = {}
  for (const f of files) tree[`${folder}/${f.path.replace(/\\/g, '/')}`] = f.data
  return zipSync(tree, { level: 6 })
}
