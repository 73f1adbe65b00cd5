import { strToU8, unzipSync, zipSync, type Zippable } from 'fflate'
import { MAX_PACKAGE_BYTES } from './createHelpers'
import { MAX_ZIP_ENTRIES, packageToZip, readZipPackage } from './zipPackage'

const zip = (tree: Record<string, string | Uint8Array>) =>
  zipSync(Object.fromEntries(Object.entries(tree).map(([k, v]) => [k, typeof v === 'string' ? strToU8(v) : v])) as Zippable)

const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d])

describe('reading a package archive', () => {
  it('takes the files under the one top folder, in archive order, bytes unchanged', () => {
    const result = readZipPackage(
      zip({
        'my-skill/': new Uint8Array(),
        'my-skill/SKILL.md': '# Hi\n',
        'my-skill/assets/logo.png': png,
        'my-skill/.DS_Store': 'x',
        '__MACOSX/my-skill/._SKILL.md': png,
      }),
    )
    if (!('files' in result)) throw new Error(result.refusal)
    expect(result.files.map((f) => [f.path, f.isBinary, f.text])).toEqual([
      ['SKILL.md', false, '# Hi\n'],
      ['assets/logo.png', true, undefined],
      ['.DS_Store', false, 'x'],
    ])
    expect(result.files[1].data).toEqual(png)
    expect(result.binaryCount).toBe(1)
  })

  it('keeps a ":" inside a name; only a leading drive is refused', () => {
    const result = readZipPackage(zip({ 'x/SKILL.md': 'a', 'x/notes/12:30.md': 'b', 'x/ab:c.md': 'c' }))
    if (!('files' in result)) throw new Error(result.refusal)
    expect(result.files.map((f) => f.path)).toEqual(['SKILL.md', 'notes/12:30.md', 'ab:c.md'])
    expect(readZipPackage(zip({ 'x/SKILL.md': 'a', 'x/C:x.md': 'b' }))).toEqual({ refusal: 'invalidPaths' })
  })

  it('keeps a lower-case skill.md under its own name', () => {
    const result = readZipPackage(zip({ 'x/skill.md': 'a' }))
    expect('files' in result && result.files[0].path).toBe('skill.md')
  })

  it.each([
    ['only __MACOSX entries', { '__MACOSX/a/._x': 'x' }, 'emptyZip'],
    ['SKILL.md without a folder', { 'SKILL.md': 'x' }, 'missingRootFolder'],
    ['two top folders', { 'a/SKILL.md': 'x', 'b/SKILL.md': 'y' }, 'multipleRootFolders'],
    ['a loose file after the folder', { 'a/SKILL.md': 'x', 'README.md': 'y' }, 'multipleRootFolders'],
    ['a parent reference', { 'a/SKILL.md': 'x', 'a/../../evil.sh': 'y' }, 'invalidPaths'],
    ['two dots in a file name', { 'a/SKILL.md': 'x', 'a/notes..md': 'y' }, 'invalidPaths'],
    ['a backslash parent reference', { 'a/SKILL.md': 'x', 'a/b\\..\\..\\c': 'y' }, 'invalidPaths'],
    ['a drive prefix', { 'a/SKILL.md': 'x', 'a/C:/evil': 'y' }, 'invalidPaths'],
    ['an empty component', { 'a/SKILL.md': 'x', 'a/b//c': 'y' }, 'invalidPaths'],
    ['paths equal ignoring case', { 'a/SKILL.md': 'x', 'a/Notes.md': 'y', 'a/notes.MD': 'z' }, 'invalidPaths'],
    ['SKILL.md only in a sub-folder', { 'a/docs/SKILL.md': 'x' }, 'skillMdMissing'],
  ])('refuses %s', (_name, tree, refusal) => {
    expect(readZipPackage(zip(tree))).toEqual({ refusal })
  })

  it('refuses an absolute top entry', () => {
    expect(readZipPackage(zip({ '/etc/SKILL.md': 'x' }))).toEqual({ refusal: 'missingRootFolder' })
  })

  it('refuses an archive whose declared unpacked size is over the limit before inflating it', () => {
    // A small archive whose directory claims one more byte than the limit for one entry.
    const bomb = zipSync({ 'a/SKILL.md': strToU8('x'), 'a/big.bin': strToU8('yy') }, { level: 0 })
    const view = new DataView(bomb.buffer)
    let patched = 0
    for (let at = 0; at + 46 < bomb.length; at++) {
      if (view.getUint32(at, true) !== 0x02014b50) continue
      const nameLength = view.getUint16(at + 28, true)
      if (new TextDecoder().decode(bomb.subarray(at + 46, at + 46 + nameLength)) === 'a/big.bin') {
        view.setUint32(at + 24, MAX_PACKAGE_BYTES, true)
        patched++
      }
    }
    expect(patched).toBe(1)
    expect(readZipPackage(bomb)).toEqual({ refusal: 'zipTooLarge' })
  })

  it('a real archive that unpacks beyond the limit is refused the same way', () => {
    const bomb = zip({ 'a/SKILL.md': 'x', 'a/zeros.bin': new Uint8Array(MAX_PACKAGE_BYTES) })
    expect(bomb.length).toBeLessThan(100_000)
    expect(readZipPackage(bomb)).toEqual({ refusal: 'zipTooLarge' })
  }, 30_000)

  it('refuses an archive itself over the limit', () => {
    expect(readZipPackage(new Uint8Array(MAX_PACKAGE_BYTES + 1))).toEqual({ refusal: 'zipTooLarge' })
  })

  it('caps the number of entries', () => {
    const tree: Record<string, string> = { 'a/SKILL.md': 'x' }
    for (let i = 0; i < MAX_ZIP_ENTRIES; i++) tree[`a/f${i}.txt`] = ''
    expect(readZipPackage(zip(tree))).toEqual({ refusal: 'tooManyFiles' })
  }, 30_000)

  it('a damaged archive throws', () => {
    const good = zip({ 'a/SKILL.md': 'x' })
    expect(() => readZipPackage(good.slice(0, good.length - 10))).toThrow()
  })

  // Rewrites the sizes of one member in its local header and its central directory entry.
  function declareSizes(archive: Uint8Array, name: string, sizes: { compressed?: number; original?: number }): Uint8Array {
    const out = archive.slice()
    const view = new DataView(out.buffer)
    const nameBytes = strToU8(name)
    const matches = (at: number) => nameBytes.every((b, i) => out[at + i] === b)
    for (let at = 0; at + 46 <= out.length; at++) {
      const sig = view.getUint32(at, true)
      if (sig === 0x04034b50 && view.getUint16(at + 26, true) === nameBytes.length && matches(at + 30)) {
        if (sizes.compressed !== undefined) view.setUint32(at + 18, sizes.compressed, true)
        if (sizes.original !== undefined) view.setUint32(at + 22, sizes.original, true)
      } else if (sig === 0x02014b50 && view.getUint16(at + 28, true) === nameBytes.length && matches(at + 46)) {
        if (sizes.compressed !== undefined) view.setUint32(at + 20, sizes.compressed, true)
        if (sizes.original !== undefined) view.setUint32(at + 24, sizes.original, true)
      }
    }
    return out
  }

  const body = '# Skill\n' + 'a line of the skill that repeats\n'.repeat(40)
  it.each([
    ['a deflated member whose size is declared short', 6, { original: 100 }],
    ['a stored member whose two sizes are declared short', 0, { compressed: 100, original: 100 }],
    ['a stored member whose original size is declared short', 0, { original: 100 }],
  ])('%s is refused as damaged, not read cut short', (_case, level, sizes) => {
    const archive = zipSync({ 'a/SKILL.md': [strToU8(body), { level: level as 0 | 6 }] })
    const intact = readZipPackage(archive)
    expect('files' in intact && intact.files[0].text).toBe(body)
    expect(() => readZipPackage(declareSizes(archive, 'a/SKILL.md', sizes))).toThrow(/damaged archive/)
  })
})

describe('writing a package archive', () => {
  it('puts every file under one folder, so the import reads it back unchanged', () => {
    const first = readZipPackage(zip({ 'k/SKILL.md': '# K', 'k/assets/logo.png': png }))
    if (!('files' in first)) throw new Error('refused')
    const archive = packageToZip(first.files, 'my-skill')
    expect(Object.keys(unzipSync(archive))).toEqual(['my-skill/SKILL.md', 'my-skill/assets/logo.png'])
    const again = readZipPackage(archive)
    expect('files' in again && again.files).toEqual(first.files)
  })
})
