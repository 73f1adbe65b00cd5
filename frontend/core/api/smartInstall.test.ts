import { createFakeFetch, jsonResponse, streamResponse, textResponse, type FakeFetch } from '../../test/fakeFetch'

vi.mock('../commands', () => ({
  backendCommands: {
    installSkill: vi.fn(async () => []),
    installSkillFiles: vi.fn(async () => []),
    installSkillFilesToProject: vi.fn(async () => ''),
    getSkillDetail: vi.fn(async () => null),
  },
}))
vi.mock('../bridge', () => ({ hostBridge: { invoke: vi.fn(async () => '') } }))

import { backendCommands } from '../commands'
import { hostBridge } from '../bridge'
import { getGitHubApiUrl, getGitHubRawUrl } from './buildSettings'
import { GITHUB_WALK_LIMITS } from './github'
import { smartInstallSkill, smartInstallSkillToProject, type InstallableSkill } from './smartInstall'

const API = getGitHubApiUrl()
const RAW = getGitHubRawUrl()
const cmd = vi.mocked(backendCommands)

let fake: FakeFetch
beforeEach(() => {
  fake = createFakeFetch()
  vi.stubGlobal('fetch', fake.fetch)
  for (const spy of ['log', 'warn', 'error'] as const) vi.spyOn(console, spy).mockImplementation(() => {})
  vi.clearAllMocks()
})
afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

const repoSkill: InstallableSkill = { name: 'PDF Tools', slug: 'acme-pdf-tools', repo_url: 'https://github.com/o/r', skill_path: 's', skill_md_raw: '# never used' }
const file = (path: string) => ({ type: 'file', name: path.split('/').pop(), path })
const dir = (path: string) => ({ type: 'dir', name: path.split('/').pop(), path })

function repo(entries: Record<string, unknown[]>, files: Record<string, Response>) {
  for (const [path, list] of Object.entries(entries)) fake.on('GET', `${API}/repos/o/r/contents/${path}?ref=main`, jsonResponse(200, list))
  for (const [path, res] of Object.entries(files)) fake.on('GET', `${RAW}/o/r/main/${path}`, res)
  fake.on('GET', () => true, jsonResponse(404, { message: 'Not Found' }))
}

describe('a skill with a repository', () => {
  it('installs every file, naming a top-level skill.md SKILL.md and only that one', async () => {
    repo(
      { s: [file('s/Skill.md'), dir('s/docs')], 's/docs': [file('s/docs/skill.md')] },
      { 's/Skill.md': textResponse(200, '# top'), 's/docs/skill.md': textResponse(200, '# nested') },
    )
    await expect(smartInstallSkill(repoSkill, ['claude', 'cursor'])).resolves.toEqual({ skippedBinaryFiles: [] })
    expect(cmd.installSkillFiles).toHaveBeenCalledWith(
      [{ path: 'SKILL.md', content: '# top' }, { path: 'docs/skill.md', content: '# nested' }],
      'pdf-tools',
      ['claude', 'cursor'],
    )
    expect(cmd.installSkill).not.toHaveBeenCalled()
  })

  it('skips binary files and names them, writing only the text ones', async () => {
    repo({ s: [file('s/SKILL.md'), file('s/logo.png')] }, { 's/SKILL.md': textResponse(200, '# s'), 's/logo.png': textResponse(200, new Uint8Array([0x89, 0x50, 0x00, 0xff])) })
    await expect(smartInstallSkill(repoSkill, ['claude'])).resolves.toEqual({ skippedBinaryFiles: ['logo.png'] })
    expect(cmd.installSkillFiles).toHaveBeenCalledWith([{ path: 'SKILL.md', content: '# s' }], 'pdf-tools', ['claude'])
  })

  it.each([
    ['a file that failed to download', { s: [file('s/SKILL.md'), file('s/run.py')] }, { 's/SKILL.md': textResponse(200, '#'), 's/run.py': textResponse(502, '') }, 'GitHub fetch incomplete: could not fetch run.py'],
    ['a sub-folder that could not be listed', { s: [file('s/SKILL.md'), dir('s/rate-limited')] }, { 's/SKILL.md': textResponse(200, '#') }, 'GitHub fetch incomplete: could not fetch rate-limited/'],
    ['no top-level SKILL.md', { s: [dir('s/inner')], 's/inner': [file('s/inner/SKILL.md')] }, { 's/inner/SKILL.md': textResponse(200, '#') }, 'No SKILL.md at the top of the skill folder'],
    ['no files at all (never the SKILL.md text instead)', {}, {}, 'GitHub repo returned no files'],
  ])('fails without installing anything: %s', async (_name, entries, files, message) => {
    repo(entries, files)
    await expect(smartInstallSkill(repoSkill, ['claude'])).rejects.toThrow(message)
    expect(cmd.installSkillFiles).not.toHaveBeenCalled()
    expect(cmd.installSkill).not.toHaveBeenCalled()
  })

  const listingOf = (url: string) => decodeURIComponent(/\/contents\/([^?]*)/.exec(url)?.[1] ?? '')
  const megabyte = new Uint8Array(1024 * 1024).fill(0x61)
  it.each([
    ['a listing that names its own folder', () => repo({ s: [file('s/SKILL.md'), dir('s')] }, { 's/SKILL.md': textResponse(200, '#') }), 'GitHub folder listing repeats itself at "s"'],
    [
      'a chain of folders deeper than the bound',
      () => {
        fake.on('GET', (u) => u.startsWith(`${API}/repos/o/r/contents/s/`), (call) => jsonResponse(200, [dir(`${listingOf(call.url)}/d`)]))
        repo({ s: [file('s/SKILL.md'), dir('s/d')] }, { 's/SKILL.md': textResponse(200, '#') })
      },
      `GitHub folder nests deeper than ${GITHUB_WALK_LIMITS.depth} levels`,
    ],
    [
      'more files than the bound',
      () => {
        fake.on('GET', (u) => u.startsWith(`${RAW}/o/r/main/s/`), textResponse(200, 'x'))
        repo({ s: [file('s/SKILL.md'), ...Array.from({ length: GITHUB_WALK_LIMITS.files }, (_, i) => file(`s/f${i}.txt`))] }, {})
      },
      `GitHub folder holds more than ${GITHUB_WALK_LIMITS.files} files and folders`,
    ],
    [
      'more bytes than the bound',
      () => {
        const chunks = GITHUB_WALK_LIMITS.bytes / megabyte.byteLength
        fake.on('GET', `${RAW}/o/r/main/s/big.txt`, () => streamResponse(Array.from({ length: chunks }, () => megabyte)))
        repo({ s: [file('s/SKILL.md'), file('s/big.txt')] }, { 's/SKILL.md': textResponse(200, '#') })
      },
      `GitHub folder is larger than ${GITHUB_WALK_LIMITS.bytes / (1024 * 1024)} MB`,
    ],
  ])('stops the walk and writes nothing for %s', async (_name, serve, message) => {
    serve()
    await expect(smartInstallSkill(repoSkill, ['claude'])).rejects.toThrow(message)
    await expect(smartInstallSkillToProject(repoSkill, '/p', ['claude'])).rejects.toThrow(message)
    expect(cmd.installSkillFiles).not.toHaveBeenCalled()
    expect(cmd.installSkillFilesToProject).not.toHaveBeenCalled()
    expect(cmd.installSkill).not.toHaveBeenCalled()
    // Two installs: each walk stops within its bounds.
    expect(fake.calls.length).toBeLessThanOrEqual(2 * (GITHUB_WALK_LIMITS.files + GITHUB_WALK_LIMITS.depth + 2))
  })

  it('a failing install command becomes "GitHub fetch failed", keeping its text as the cause', async () => {
    repo({ s: [file('s/SKILL.md')] }, { 's/SKILL.md': textResponse(200, '#') })
    cmd.installSkillFiles.mockRejectedValueOnce('Unknown tool: nope')
    await expect(smartInstallSkill(repoSkill, ['nope'])).rejects.toMatchObject({ message: 'GitHub fetch failed', cause: 'Unknown tool: nope' })
  })

  it('a listing that never ends is cut at the byte bound: the install fails and writes nothing', async () => {
    // Pieces of a JSON list that goes on past three times the bound (then breaks, so a reader without a
    // bound ends too); every piece pulled is counted.
    const entries = Array.from({ length: 512 }, (_, i) => JSON.stringify(file(`s/f${i}.md`))).join(',')
    const piece = new TextEncoder().encode(`${entries},`)
    let pulled = 0
    let cancelled = false
    fake.on('GET', `${API}/repos/o/r/contents/s?ref=main`, () =>
      new Response(
        new ReadableStream<Uint8Array>({
          start: (c) => c.enqueue(new TextEncoder().encode('[')),
          pull(c) {
            if (pulled > 3 * GITHUB_WALK_LIMITS.bytes) return c.error(new Error('the test stream gave up'))
            pulled += piece.byteLength
            c.enqueue(piece)
          },
          cancel() {
            cancelled = true
          },
        }),
        { status: 200 },
      ),
    )
    await expect(smartInstallSkill(repoSkill, ['claude'])).rejects.toThrow(`GitHub folder is larger than ${GITHUB_WALK_LIMITS.bytes / (1024 * 1024)} MB`)
    expect(pulled).toBeLessThan(GITHUB_WALK_LIMITS.bytes + 4 * piece.byteLength)
    expect(cancelled).toBe(true)
    expect(fake.callsTo('/raw')).toEqual([])
    expect(cmd.installSkillFiles).not.toHaveBeenCalled()
  })

  it('into a project: one tool after another, stopping at the first failure', async () => {
    repo({ s: [file('s/SKILL.md')] }, { 's/SKILL.md': textResponse(200, '#') })
    cmd.installSkillFilesToProject.mockResolvedValueOnce('/p/.claude/skills/pdf-tools').mockRejectedValueOnce('Unknown tool: bad')
    await expect(smartInstallSkillToProject(repoSkill, '/p', ['claude', 'bad', 'cursor'])).rejects.toThrow('GitHub fetch failed')
    expect(cmd.installSkillFilesToProject.mock.calls.map((c) => c[3])).toEqual(['claude', 'bad'])
    expect(cmd.installSkillFilesToProject).toHaveBeenCalledWith([{ path: 'SKILL.md', content: '#' }], 'pdf-tools', '/p', 'claude')
  })
})

describe('a GitHub reply that stops sending', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] }))
  afterEach(() => vi.useRealTimers())

  // A body that sends its pieces `gap` ms apart, then ends, or sends nothing more.
  function paced(pieces: string[], gap: number, end: 'close' | 'stall') {
    let next = 0
    return new Response(
      new ReadableStream<Uint8Array>({
        async pull(c) {
          if (next > 0) await new Promise((r) => setTimeout(r, gap))
          if (next < pieces.length) c.enqueue(new TextEncoder().encode(pieces[next++]))
          else if (end === 'close') c.close()
          else await new Promise(() => {})
        },
      }),
      { status: 200 },
    )
  }

  it.each([
    ['a listing whose reply never comes', () => fake.on('GET', `${API}/repos/o/r/contents/s?ref=main`, () => new Promise<Response>(() => {}))],
    [
      'a listing that stops after its first piece',
      () => fake.on('GET', `${API}/repos/o/r/contents/s?ref=main`, () => paced(['[{"type":"file",'], 0, 'stall')),
    ],
    [
      'a download that stops after its first piece',
      () => {
        fake.on('GET', `${RAW}/o/r/main/s/SKILL.md`, () => paced(['# Stalled\n'], 0, 'stall'))
        repo({ s: [file('s/SKILL.md'), file('s/next.md')] }, { 's/next.md': textResponse(200, 'x') })
      },
    ],
  ])('%s fails the install 30 s after the last piece, writing nothing', async (_name, serve) => {
    serve()
    const install = smartInstallSkill(repoSkill, ['claude'])
    const settled = vi.fn()
    install.then(settled, settled)
    await vi.advanceTimersByTimeAsync(29_999)
    expect(settled).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    await expect(install).rejects.toThrow('GitHub sent nothing for 30 s')
    expect(fake.callsTo('next.md')).toEqual([])
    expect(cmd.installSkillFiles).not.toHaveBeenCalled()
  })

  it('a slow reply that keeps sending is waited for: every piece starts the 30 s again', async () => {
    repo({ s: [file('s/SKILL.md')] }, { 's/SKILL.md': paced(['# one\n', '# two\n', '# three\n'], 25_000, 'close') })
    const install = smartInstallSkill(repoSkill, ['claude'])
    await vi.advanceTimersByTimeAsync(75_000)
    await expect(install).resolves.toEqual({ skippedBinaryFiles: [] })
    expect(cmd.installSkillFiles).toHaveBeenCalledWith([{ path: 'SKILL.md', content: '# one\n# two\n# three\n' }], 'pdf-tools', ['claude'])
  })
})

describe('a skill without a repository', () => {
  const textSkill: InstallableSkill = { name: 'Changelog Writer', slug: 'changelog-writer', repo_url: '' }

  it('installs its own SKILL.md text', async () => {
    await smartInstallSkill({ ...textSkill, skill_md_raw: '# own' }, ['claude'])
    expect(cmd.installSkill).toHaveBeenCalledWith('# own', 'changelog-writer', ['claude'])
    expect(cmd.getSkillDetail).not.toHaveBeenCalled()
  })

  it('takes the text from the detail when the record has none', async () => {
    cmd.getSkillDetail.mockResolvedValueOnce({ skill_md_raw: '# from detail' } as never)
    await smartInstallSkill(textSkill, ['claude'])
    expect(cmd.getSkillDetail).toHaveBeenCalledWith('changelog-writer')
    expect(cmd.installSkill).toHaveBeenCalledWith('# from detail', 'changelog-writer', ['claude'])
  })

  it.each([
    ['no detail', null],
    ['a detail without text', { skill_md_raw: '' }],
  ])('fails with "No skill content available" for %s', async (_name, detail) => {
    cmd.getSkillDetail.mockResolvedValueOnce(detail as never)
    await expect(smartInstallSkill(textSkill, ['claude'])).rejects.toThrow('No skill content available')
  })

  it('passes the failures of the detail and install commands on unchanged', async () => {
    cmd.getSkillDetail.mockRejectedValueOnce('Failed to fetch skill detail: timeout')
    await expect(smartInstallSkill(textSkill, ['claude'])).rejects.toBe('Failed to fetch skill detail: timeout')
    cmd.installSkill.mockRejectedValueOnce('Unknown tool: x')
    await expect(smartInstallSkill({ ...textSkill, skill_md_raw: '#' }, ['x'])).rejects.toBe('Unknown tool: x')
  })

  it('into a project invokes install_skill_to_project once per tool', async () => {
    await smartInstallSkillToProject({ ...textSkill, skill_md_raw: '# t' }, '/proj', ['claude', 'cursor'])
    expect(vi.mocked(hostBridge.invoke).mock.calls).toEqual([
      ['install_skill_to_project', { skillContent: '# t', skillName: 'changelog-writer', projectPath: '/proj', toolId: 'claude' }],
      ['install_skill_to_project', { skillContent: '# t', skillName: 'changelog-writer', projectPath: '/proj', toolId: 'cursor' }],
    ])
  })
})
