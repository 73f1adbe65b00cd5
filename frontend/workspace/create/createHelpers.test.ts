import {
  MAX_PACKAGE_BYTES,
  contentTypeForPath,
  createTextFile,
  encodeText,
  fileFromBytes,
  fileKindForPath,
  hasSkillMd,
  isBinaryContent,
  isBinaryFile,
  isSafePackagePath,
  slugify,
  totalPackageSize,
  type PackageFile,
} from './createHelpers'

describe('slugify', () => {
  it.each([
    ['Code Review Assistant', 'code-review-assistant'],
    ['Code Review: Tips & Tricks!', 'code-review-tips-tricks'],
    ['Hello_World', 'helloworld'],
    ['--a -- b--', 'a-b'],
    ['代码审查', 'skill'],
    ['', 'skill'],
    ['!!! ...', 'skill'],
    ['a.b/c', 'abc'],
    ['\u00a0\ufeffTab\there\u3000now\u00a0', 'tab-here-now'],
    ['ÉCOLE Straße', 'cole-strae'],
  ])('%j gives %j', (text, slug) => {
    expect(slugify(text)).toBe(slug)
  })
})

describe('binary rule', () => {
  const bytes = (...b: number[]) => new Uint8Array(b)
  it.each([
    ['empty', bytes(), false],
    ['three counted control bytes in ten', bytes(1, 2, 3, 65, 65, 65, 65, 65, 65, 65), false],
    ['four counted control bytes in ten', bytes(1, 2, 3, 127, 65, 65, 65, 65, 65, 65), true],
    ['tabs, line feeds and carriage returns', bytes(9, 10, 13, 9, 10, 13, 9, 10, 13, 65), false],
    ['bytes of 128 and above', new TextEncoder().encode('中文テキスト'), false],
  ])('%s', (_name, data, binary) => {
    expect(isBinaryContent(data)).toBe(binary)
  })

  it('looks only at the first 512 bytes', () => {
    const data = new Uint8Array(2000).fill(65)
    data.fill(1, 512)
    expect(isBinaryContent(data)).toBe(false)
  })

  it.each([
    ['invalid UTF-8', bytes(0x89, 0x50, 0x4e, 0x47, 65, 65, 65, 65, 65, 65), true],
    ['a NUL among text', new Uint8Array([...new TextEncoder().encode('some text'), 0, 65]), true],
    ['valid UTF-8 text', new TextEncoder().encode('# Título ✓\n'), false],
  ])('a file of %s', (_name, data, binary) => {
    expect(isBinaryContent(data)).toBe(false)
    expect(isBinaryFile(data)).toBe(binary)
  })

  it('keeps a binary file byte for byte and gives it no text', () => {
    const png = bytes(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0xff, 0xfe)
    const file = fileFromBytes('assets/logo.png', png)
    expect(file).toEqual({ path: 'assets/logo.png', data: png, isBinary: true, size: 10 })
    expect('text' in file).toBe(false)
  })

  it('decodes a text file and keeps its byte-order mark, byte for byte', () => {
    const data = new Uint8Array([0xef, 0xbb, 0xbf, 0x68, 0x69])
    const file = fileFromBytes('a.md', data)
    expect(file.text).toBe('\ufeffhi')
    expect(file.size).toBe(5)
    expect(Array.from(encodeText(file.text ?? ''))).toEqual(Array.from(data))
  })
})

describe('paths', () => {
  it.each([
    ['SKILL.md', 'text/markdown', 'skill_md'],
    ['Skill.MD', 'text/markdown', 'skill_md'],
    ['sub/SKILL.md', 'text/markdown', 'other'],
    ['assets/manifest.json', 'application/json', 'manifest'],
    ['assets/logo.png', 'application/octet-stream', 'asset'],
    ['App.TS', 'text/plain', 'other'],
    ['notes.txt', 'text/plain', 'other'],
    ['run.js', 'application/javascript', 'other'],
    ['tool.py', 'text/x-python', 'other'],
    ['setup.sh', 'text/x-shellscript', 'other'],
    ['notes.md.bak', 'application/octet-stream', 'other'],
    ['archive.tar.gz', 'application/octet-stream', 'other'],
    ['MyManifest.yaml', 'application/octet-stream', 'manifest'],
  ])('%s is %s of kind %s', (path, type, kind) => {
    expect(contentTypeForPath(path)).toBe(type)
    expect(fileKindForPath(path)).toBe(kind)
  })

  it.each([
    ['README.md', true],
    ['assets/example.txt', true],
    ['a\\b.txt', true],
    ['a//b', false],
    ['a/./b', false],
    ['../x', false],
    ['a\\..\\x', false],
    ['C:/x', false],
    ['C:x.md', false],
    // One letter and a colon is a drive to the back end too, whatever follows.
    ['a:b.md', false],
    ['x:y', false],
    ['ab:c.md', true],
    ['12:30.md', true],
    ['docs/a:b.md', true],
    ['a\0b', false],
    ['dir/', false],
    ['', false],
  ])('%j is a safe package path: %s', (path, safe) => {
    expect(isSafePackagePath(path)).toBe(safe)
  })
})

describe('the package', () => {
  it('a text file is sized in bytes, not characters', () => {
    expect(createTextFile('SKILL.md', '中')).toMatchObject({ isBinary: false, size: 3, text: '中' })
  })

  it('has a SKILL.md only at its top, in any case', () => {
    expect(hasSkillMd([createTextFile('skill.MD', '')])).toBe(true)
    expect(hasSkillMd([createTextFile('docs/SKILL.md', '')])).toBe(false)
  })

  it('the limit holds exactly 30 MiB', () => {
    const sized = (size: number): PackageFile => ({ path: 'x', data: new Uint8Array(), isBinary: true, size })
    expect(MAX_PACKAGE_BYTES).toBe(31457280)
    expect(totalPackageSize([sized(MAX_PACKAGE_BYTES - 1), sized(1)]) > MAX_PACKAGE_BYTES).toBe(false)
    expect(totalPackageSize([sized(MAX_PACKAGE_BYTES), sized(1)]) > MAX_PACKAGE_BYTES).toBe(true)
  })
})
