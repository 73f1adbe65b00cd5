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

const CRC_TABLE = (() => {
  const table = new Uint32Array(256)
  for (let n = 0; n < 256; n++) {
    let c = n
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
    table[n] = c >>> 0
  }
  return table
})()

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff
  for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}

// The checksums of the central directory, in the order fflate walks it (it does not check them).
function declaredCrcs(bytes: Uint8Array): number[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength)
  let end = bytes.length - 22
  while (end >= 0 && bytes.length - end <= 65558 && view.getUint32(end, true) !== 0x06054b50) end--
  if (end < 0 || bytes.length - end > 65558) throw new Error('damaged archive: no end of central directory')
  let count = view.getUint16(end + 8, true)
  let offset = view.getUint32(end + 16, true)
  if (end >= 20 && view.getUint32(end - 20, true) === 0x07064b50) {
    const at = Number(view.getBigUint64(end - 12, true))
    if (at + 56 <= bytes.length && view.getUint32(at, true) === 0x06064b50) {
      count = view.getUint32(at + 32, true)
      offset = Number(view.getBigUint64(at + 48, true))
    }
  }
  const crcs: number[] = []
  for (let i = 0; i < count; i++) {
    if (offset + 46 > bytes.length || view.getUint32(offset, true) !== 0x02014b50) throw new Error('damaged archive: bad central directory')
    crcs.push(view.getUint32(offset + 16, true))
    offset += 46 + view.getUint16(offset + 28, true) + view.getUint16(offset + 30, true) + view.getUint16(offset + 32, true)
  }
  return crcs
}

/**
 * Reads a package archive. The archive's own declared sizes are checked first, so an archive that
 * would unpack beyond the package limit is refused before any entry is inflated. A damaged archive
 * throws, and so does a member whose data does not match its declared size and checksum: fflate
 * cuts a member to its declared size without a word.
 */
export function readZipPackage(bytes: Uint8Array): ZipReadResult {
  if (bytes.length > MAX_PACKAGE_BYTES) return { refusal: 'zipTooLarge' }

  // First pass: names and declared sizes only, in archive order.
  const crcs = declaredCrcs(bytes)
  const entries: { name: string; size: number; crc: number }[] = []
  unzipSync(bytes, {
    filter(info) {
      entries.push({ name: info.name, size: info.originalSize, crc: crcs[entries.length] })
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
  const declared = new Map<string, { size: number; crc: number }>()
  const seen = new Set<string>()
  for (const { name, size, crc } of kept) {
    if (!name.startsWith(prefix)) return { refusal: 'multipleRootFolders' }
    const rel = name.slice(prefix.length)
    if (rel === '' || rel.endsWith('/')) continue
    if (rel.includes('..') || !isSafePackagePath(rel)) return { refusal: 'invalidPaths' }
    const key = rel.replace(/\\/g, '/').toLowerCase()
    if (seen.has(key)) return { refusal: 'invalidPaths' }
    seen.add(key)
    wanted.push(name)
    declared.set(name, { size, crc })
  }

  const names = new Set(wanted)
  const unpacked = unzipSync(bytes, { filter: (info) => names.has(info.name) })
  const files: PackageFile[] = []
  let binaryCount = 0
  for (const name of wanted) {
    const data = unpacked[name] ?? new Uint8Array()
    const expected = declared.get(name)!
    if (data.length !== expected.size || crc32(data) !== expected.crc) throw new Error(`damaged archive: ${name} does not match its declared size`)
    const file = fileFromBytes(name.slice(prefix.length), data)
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
