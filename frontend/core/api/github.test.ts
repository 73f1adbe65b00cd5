import { createFakeFetch, jsonResponse, textResponse } from '../../test/fakeFetch'
import { buildRawGitHubUrl, fetchSkillFilesFromGitHub, fetchSkillFolderFromGitHub, listGitHubDir, parseGitHubRepoUrl, skillFolderName } from './github'
import { getGitHubApiUrl, getGitHubRawUrl } from './buildSettings'

const API = getGitHubApiUrl()
const RAW = getGitHubRawUrl()

beforeEach(() => vi.spyOn(console, 'log').mockImplementation(() => {}))
afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

function useFake() {
  const fake = createFakeFetch()
  vi.stubGlobal('fetch', fake.fetch)
  return fake
}

const file = (path: string) => ({ type: 'file', name: path.split('/').pop(), path })
const dir = (path: string) => ({ type: 'dir', name: path.split('/').pop(), path })

describe('parseGitHubRepoUrl', () => {
  it.each([
    ['https://github.com/acme/skills.git', { owner: 'acme', repo: 'skills' }],
    ['https://github.com/acme/skills.git#skills~pdf', { owner: 'acme', repo: 'skills', skillPath: 'skills/pdf' }],
    ['https://github.com/acme/skills/tree/main/x?y=1', { owner: 'acme', repo: 'skills' }],
    ['github.com/acme/skills#', { owner: 'acme', repo: 'skills' }],
    ['https://gitlab.com/acme/skills', null],
    ['', null],
  ])('%s', (url, expected) => {
    expect(parseGitHubRepoUrl(url)).toEqual(expected)
  })
})

describe('buildRawGitHubUrl', () => {
  it.each([
    ['https://github.com/acme/skills.git', 'main', 'SKILL.md', 'skills/pdf', `${RAW}/acme/skills/main/skills/pdf/SKILL.md`],
    ['https://github.com/acme/skills', 'dev', 'SKILL.md', undefined, `${RAW}/acme/skills/dev/SKILL.md`],
    ['https://github.com/acme/skills', 'main', 'a b/c.md', '', `${RAW}/acme/skills/main/a b/c.md`],
  ])('%s %s %s %s', (url, branch, path, skillPath, expected) => {
    expect(buildRawGitHubUrl(url, branch, path, skillPath)).toBe(expected)
  })

  it('refuses an address that names no GitHub repository', () => {
    expect(() => buildRawGitHubUrl('https://example.com/a/b', 'main', 'x')).toThrow('Invalid GitHub URL')
  })
})

describe('skillFolderName', () => {
  it.each([
    ['My Skill!', 'x', 'my-skill'],
    [' padded name ', 'x', '-padded-name-'],
    ['数据分析', 'acme-data-analysis', 'analysis'],
    ['数据', 'single', 'single'],
    ['数据', '', 'skill'],
    ['a -- b', 'x', 'a-b'],
  ])('%j with slug %j gives %j', (name, slug, expected) => {
    expect(skillFolderName(name, slug)).toBe(expected)
  })
})

describe('listing a folder', () => {
  it('reports paths relative to the base folder, sub-folders included', async () => {
    useFake()
      .on('GET', `${API}/repos/o/r/contents/skills/pdf?ref=main`, jsonResponse(200, [file('skills/pdf/SKILL.md'), dir('skills/pdf/scripts'), { type: 'symlink', name: 'l', path: 'skills/pdf/l' }]))
      .on('GET', `${API}/repos/o/r/contents/skills/pdf/scripts?ref=main`, jsonResponse(200, [file('skills/pdf/scripts/run.py')]))
      .on('GET', `${RAW}/o/r/main/skills/pdf/SKILL.md`, textResponse(200, '# pdf'))
      .on('GET', `${RAW}/o/r/main/skills/pdf/scripts/run.py`, textResponse(200, 'print(1)'))
    expect(await listGitHubDir('o', 'r', 'skills/pdf')).toEqual([
      { path: 'SKILL.md', content: '# pdf' },
      { path: 'scripts/run.py', content: 'print(1)' },
    ])
  })

  it('lists the root with paths from the repository root', async () => {
    useFake()
      .on('GET', `${API}/repos/o/r/contents/?ref=main`, jsonResponse(200, [file('SKILL.md'), dir('docs')]))
      .on('GET', `${API}/repos/o/r/contents/docs?ref=main`, jsonResponse(200, [file('docs/a.md')]))
      .on('GET', /\/github|raw/, textResponse(200, 'x'))
    expect((await listGitHubDir('o', 'r', '')).map((f) => f.path)).toEqual(['SKILL.md', 'docs/a.md'])
  })

  it('tries "master" after one failed "main" listing and downloads from it', async () => {
    const fake = useFake()
      .on('GET', `${API}/repos/o/r/contents/?ref=main`, jsonResponse(404, { message: 'No commit found for the ref main' }))
      .on('GET', `${API}/repos/o/r/contents/?ref=master`, jsonResponse(200, [file('SKILL.md')]))
      .on('GET', `${RAW}/o/r/master/SKILL.md`, textResponse(200, 'hi'))
    expect(await listGitHubDir('o', 'r', '')).toEqual([{ path: 'SKILL.md', content: 'hi' }])
    expect(fake.calls.map((c) => c.url)).toEqual([`${API}/repos/o/r/contents/?ref=main`, `${API}/repos/o/r/contents/?ref=master`, `${RAW}/o/r/master/SKILL.md`])
  })

  it('keeps a byte-order mark byte for byte', async () => {
    useFake()
      .on('GET', `${API}/repos/o/r/contents/s?ref=main`, jsonResponse(200, [file('s/SKILL.md')]))
      .on('GET', `${RAW}/o/r/main/s/SKILL.md`, textResponse(200, new Uint8Array([0xef, 0xbb, 0xbf, 0x23, 0x20, 0x73])))
    expect(await listGitHubDir('o', 'r', 's')).toEqual([{ path: 'SKILL.md', content: '\ufeff# s' }])
  })

  it('a listing that is not a folder, or no reply at all, gives an empty list', async () => {
    useFake().on('GET', `${API}/repos/o/r/contents/SKILL.md?ref=main`, jsonResponse(200, file('SKILL.md')))
    expect(await listGitHubDir('o', 'r', 'SKILL.md')).toEqual([])
    useFake()
    expect(await listGitHubDir('o', 'r', 'x')).toEqual([])
  })

  it('names binary files, failed downloads and unlisted sub-folders instead of mangling them', async () => {
    useFake()
      .on('GET', `${API}/repos/o/r/contents/s?ref=main`, jsonResponse(200, [file('s/SKILL.md'), file('s/logo.png'), file('s/gone.md'), dir('s/deep')]))
      .on('GET', /contents\/s\/deep/, jsonResponse(403, { message: 'API rate limit exceeded' }))
      .on('GET', `${RAW}/o/r/main/s/SKILL.md`, textResponse(200, 'ok'))
      .on('GET', `${RAW}/o/r/main/s/logo.png`, textResponse(200, new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x00, 0xff])))
      .on('GET', `${RAW}/o/r/main/s/gone.md`, textResponse(500, 'oops'))
    expect(await fetchSkillFolderFromGitHub('https://github.com/o/r', 's')).toEqual({
      files: [{ path: 'SKILL.md', content: 'ok' }],
      skippedBinary: ['logo.png'],
      failed: ['gone.md', 'deep/'],
    })
  })
})

describe('fetchSkillFilesFromGitHub', () => {
  it('falls back from skills-pdf to skills/pdf', async () => {
    const fake = useFake()
      .on('GET', /contents\/skills-pdf\?/, jsonResponse(404, { message: 'Not Found' }))
      .on('GET', `${API}/repos/o/r/contents/skills/pdf?ref=main`, jsonResponse(200, [file('skills/pdf/SKILL.md')]))
      .on('GET', `${RAW}/o/r/main/skills/pdf/SKILL.md`, textResponse(200, 'pdf'))
    expect(await fetchSkillFilesFromGitHub('https://github.com/o/r#skills-pdf')).toEqual([{ path: 'SKILL.md', content: 'pdf' }])
    expect(fake.callsTo('contents/skills-pdf')).toHaveLength(2)
  })

  it('does not fall back for a nested skills- folder', async () => {
    const fake = useFake().on('GET', /contents/, jsonResponse(404, {}))
    expect(await fetchSkillFilesFromGitHub('https://github.com/o/r', '/tools/skills-pdf')).toEqual([])
    expect(fake.calls.map((c) => c.url)).toEqual([`${API}/repos/o/r/contents/tools/skills-pdf?ref=main`, `${API}/repos/o/r/contents/tools/skills-pdf?ref=master`])
  })

  it('skill_path wins over the fragment; another host fetches nothing', async () => {
    const fake = useFake().on('GET', /contents/, jsonResponse(404, {}))
    await fetchSkillFilesFromGitHub('https://github.com/o/r#from~fragment', 'from/path')
    expect(fake.calls[0].url).toBe(`${API}/repos/o/r/contents/from/path?ref=main`)
    const other = useFake()
    expect(await fetchSkillFilesFromGitHub('https://gitlab.com/o/r')).toEqual([])
    expect(other.calls).toEqual([])
  })
})
