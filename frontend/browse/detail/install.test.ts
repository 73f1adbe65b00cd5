import { useAppStore } from '../../core/store'
import { installFakeBridge, type FakeBridge } from '../../core/testing/fakeBridge'
import type { CatalogSkill, SkillFilesReply } from '../../core/types'
import i18n from '../../core/i18n'
import { isSafeRelativePath, noticeText, runInstall, type InstallRequest } from './install'

const skill: CatalogSkill = {
  id: 'sk_1',
  name: 'My Skill Pro',
  slug: 'acme-my-skill',
  description: '',
  author: 'acme',
  category: 'dev',
  simple_score: null,
  simple_rating: null,
  repo_url: '',
  skill_md_raw: '---\nname: my_skill\n---\n',
}
const reply: SkillFilesReply = {
  tree: [],
  repo_url: 'https://github.com/acme/skills',
  branch: 'main',
  skill_path: 'skills/my',
  stats: { total_files: 0 },
}
const request = (over: Partial<InstallRequest> = {}): InstallRequest => ({
  skill,
  fileReply: null,
  ticked: [],
  toolIds: ['claude', 'cursor'],
  target: 'personal',
  projectPath: null,
  ...over,
})

let bridge: FakeBridge
beforeEach(() => {
  bridge = installFakeBridge()
  bridge
    .on('install_skill', () => ['x'])
    .on('install_skill_files', () => ['x'])
    .on('install_skill_files_to_project', () => 'x')
    .on('install_skill_to_project', () => 'x')
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'warn').mockImplementation(() => {})
  vi.spyOn(console, 'log').mockImplementation(() => {})
  useAppStore.setState({ toast: null })
})
afterEach(() => {
  bridge.uninstall()
  vi.restoreAllMocks()
})

const installCalls = () => bridge.calls.filter((c) => c.name.startsWith('install_'))

it.each([
  ['no tool chosen', { toolIds: [] }, 'skillDetail.selectTool'],
  ['project target without a folder', { target: 'project' as const }, 'skillDetail.selectProjectFirst'],
  ['nothing ticked and no SKILL.md', { skill: { ...skill, skill_md_raw: '' } }, 'skillDetail.noFilesSelected'],
  ['an empty tick set and no SKILL.md', { skill: { ...skill, skill_md_raw: '' }, fileReply: reply }, 'skillDetail.noFilesSelected'],
])('%s: a warning and nothing installed', async (_, over, key) => {
  const outcome = await runInstall(request(over))
  expect(outcome).toEqual({ notice: { key, type: 'warning' }, installed: false })
  expect(installCalls()).toEqual([])
})

describe('SKILL.md road', () => {
  it('personal: one install under the display name', async () => {
    const outcome = await runInstall(request())
    expect(bridge.callsOf('install_skill').map((c) => c.args)).toEqual([
      { skillContent: skill.skill_md_raw, skillName: 'My Skill Pro', toolIds: ['claude', 'cursor'] },
    ])
    expect(outcome.notice).toEqual({ key: 'skillDetail.installedToTools', values: { name: 'My Skill Pro', count: 2 }, type: 'success' })
  })

  it('project: one tool after another under the folder name; a failure keeps the earlier tools', async () => {
    bridge.on('install_skill_to_project', ({ toolId }: { toolId: string }) => {
      if (toolId === 'cursor') throw 'Failed to write skill file: disk full'
      return 'x'
    })
    const outcome = await runInstall(request({ target: 'project', projectPath: '/work/p', toolIds: ['claude', 'cursor', 'codex'] }))
    expect(bridge.callsOf('install_skill_to_project').map((c) => c.args)).toEqual([
      { skillContent: skill.skill_md_raw, skillName: 'my-skill-pro', projectPath: '/work/p', toolId: 'claude' },
      { skillContent: skill.skill_md_raw, skillName: 'my-skill-pro', projectPath: '/work/p', toolId: 'cursor' },
    ])
    expect(outcome).toEqual({ notice: { key: 'skillDetail.installFailed', type: 'error', reason: 'Failed to write skill file: disk full' }, installed: false })
  })

  it.each([
    ['日本語スキル', 'acme-tools', 'tools'],
    ['!!!', '', 'skill'],
  ])('folder name of %s with slug %s is %s', async (name, slug, folder) => {
    await runInstall(request({ skill: { ...skill, name, slug }, target: 'project', projectPath: '/p', toolIds: ['claude'] }))
    expect(bridge.callsOf('install_skill_to_project')[0].args).toMatchObject({ skillName: folder })
  })
})

describe('ticked-files road', () => {
  const texts: Record<string, string | Error> = {
    'SKILL.md': '# s',
    'Skill.md': '# s',
    'docs/skill.md': 'inner',
    'a.txt': 'a',
    'gone.txt': new Error('Failed to fetch file content: HTTP 404'),
    'logo.png': '\u0089PNG\r\n\u001a\n\u0000\u0000\uFFFD',
  }
  beforeEach(() => {
    bridge.on('get_remote_file_content', ({ rawUrl }: { rawUrl: string }) => {
      const file = rawUrl.replace('https://raw.githubusercontent.com/acme/skills/main/skills/my/', '')
      const text = texts[file]
      if (text instanceof Error) throw text.message
      return text
    })
  })

  it('top-level skill.md becomes SKILL.md, one inside a folder keeps its name', async () => {
    const outcome = await runInstall(request({ fileReply: reply, ticked: ['Skill.md', 'docs/skill.md'] }))
    expect(bridge.callsOf('install_skill_files')[0].args).toEqual({
      files: [
        ['SKILL.md', '# s'],
        ['docs/skill.md', 'inner'],
      ],
      skillName: 'my-skill-pro',
      toolIds: ['claude', 'cursor'],
    })
    expect(outcome.notice).toEqual({ key: 'skillDetail.installedFilesToTools', values: { count: 2, toolCount: 2 }, type: 'success' })
  })

  it('files that fail to download or are binary are left out and named in a warning', async () => {
    const outcome = await runInstall(request({ fileReply: reply, ticked: ['SKILL.md', 'gone.txt', 'a.txt', 'logo.png'] }))
    expect(bridge.callsOf('install_skill_files')[0].args).toMatchObject({ files: [['SKILL.md', '# s'], ['a.txt', 'a']] })
    expect(outcome).toEqual({
      notice: { key: 'skillDetail.installedFilesToToolsPartial', values: { count: 2, toolCount: 2, left: 2, files: 'gone.txt, logo.png' }, type: 'warning' },
      installed: true,
    })
  })

  it('project: each tool in order gets the files', async () => {
    const outcome = await runInstall(request({ fileReply: reply, ticked: ['a.txt'], target: 'project', projectPath: '/p' }))
    expect(bridge.callsOf('install_skill_files_to_project').map((c) => c.args)).toEqual([
      { files: [['a.txt', 'a']], skillName: 'my-skill-pro', projectPath: '/p', toolId: 'claude' },
      { files: [['a.txt', 'a']], skillName: 'my-skill-pro', projectPath: '/p', toolId: 'cursor' },
    ])
    expect(outcome.notice).toEqual({ key: 'skillDetail.installedFilesToProject', values: { count: 1 }, type: 'success' })
  })

  it('no file fetched is a failure, with its reason, and nothing installed', async () => {
    const outcome = await runInstall(request({ fileReply: reply, ticked: ['gone.txt'] }))
    expect(outcome.notice).toEqual({ key: 'skillDetail.installFailed', type: 'error', reason: 'none of the ticked files could be downloaded' })
    expect(installCalls()).toEqual([])
  })

  it('an unsafe path in the list is named and nothing is fetched or installed', async () => {
    const outcome = await runInstall(request({ fileReply: reply, ticked: ['a.txt', '../../etc/passwd'] }))
    expect(outcome).toEqual({ notice: { key: 'skillDetail.unsafeFilePath', values: { path: '../../etc/passwd' }, type: 'error' }, installed: false })
    expect(bridge.callsOf('get_remote_file_content')).toEqual([])
    expect(installCalls()).toEqual([])
  })
})

describe('repository road', () => {
  const repoSkill = { ...skill, name: 'PDF Tools', slug: 'pdf-tools', repo_url: 'https://github.com/acme/skills' }
  const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d])
  beforeEach(() => {
    bridge.on('get_skill_files', { ...reply, skill_path: 'skills/pdf' })
    vi.stubGlobal('fetch', async (url: string) => {
      const u = String(url)
      if (u.includes('/contents/skills/pdf?ref=main'))
        return new Response(JSON.stringify([
          { type: 'file', name: 'SKILL.md', path: 'skills/pdf/SKILL.md' },
          { type: 'file', name: 'logo.png', path: 'skills/pdf/logo.png' },
        ]))
      if (u.endsWith('/skills/pdf/SKILL.md')) return new Response('# pdf')
      if (u.endsWith('/skills/pdf/logo.png')) return new Response(png)
      return new Response('nope', { status: 404 })
    })
  })
  afterEach(() => vi.unstubAllGlobals())

  it('installs from GitHub at the folder the file list names and says which binary files were left out', async () => {
    const outcome = await runInstall(request({ skill: repoSkill }))
    expect(bridge.callsOf('get_skill_files')[0].args).toEqual({ skillId: 'sk_1' })
    expect(bridge.callsOf('install_skill_files')[0].args).toEqual({ files: [['SKILL.md', '# pdf']], skillName: 'pdf-tools', toolIds: ['claude', 'cursor'] })
    expect(outcome).toEqual({
      notice: { key: 'skillDetail.installedToToolsSkippedBinary', values: { name: 'PDF Tools', count: 2, files: 'logo.png' }, type: 'warning' },
      installed: true,
    })
  })

  it('a failed file-list call installs the record unchanged; a GitHub failure is an install failure', async () => {
    bridge.on('get_skill_files', () => {
      throw 'Failed to get skill files: HTTP 500'
    })
    const outcome = await runInstall(request({ skill: { ...repoSkill, skill_path: 'skills/none' } }))
    expect(outcome.notice).toEqual({ key: 'skillDetail.installFailed', type: 'error', reason: 'GitHub returned no files for this skill' })
    expect(installCalls()).toEqual([])
  })
})

it.each([
  ['SKILL.md', true],
  ['scripts/lib/util.sh', true],
  ['', false],
  ['/etc/passwd', false],
  ['\\share\\x', false],
  ['C:stuff', false],
  ['a/../../b', false],
  ['a//b', false],
  ['a/', false],
  ['a\0b', false],
])('relative path %j is safe: %s', (path, safe) => {
  expect(isSafeRelativePath(path)).toBe(safe)
})

describe('a notice in words', () => {
  afterEach(async () => {
    await i18n.changeLanguage('en')
  })
  const partial = (count: number, toolCount: number, left: number) => ({
    key: 'skillDetail.installedFilesToToolsPartial',
    values: { count, toolCount, left, files: 'a.png' },
    type: 'warning' as const,
  })
  it.each([
    ['en', partial(1, 1, 1), 'Installed 1 file to 1 tool; 1 file left out: a.png'],
    ['en', partial(2, 3, 0), 'Installed 2 files to 3 tools; 0 files left out: a.png'],
    ['zh', partial(1, 2, 3), '已将 1 个文件安装到 2 个工具；3 个文件未安装：a.png'],
    ['en', { key: 'skillDetail.installedFilesToProjectPartial', values: { count: 1, left: 2, files: 'a.png' }, type: 'warning' as const }, 'Installed 1 file to project; 2 files left out: a.png'],
    ['en', { key: 'skillDetail.installedFilesToTools', values: { count: 2, toolCount: 1 }, type: 'success' as const }, 'Installed 2 files to 1 tool'],
    ['zh', { key: 'skillDetail.installedFilesToTools', values: { count: 2, toolCount: 1 }, type: 'success' as const }, '已将 2 个文件安装到 1 个工具'],
    ['en', { key: 'skillDetail.installFailed', type: 'error' as const }, 'Installation failed. Please try again.'],
  ])('in %s %j reads %j', async (lang, notice, text) => {
    await i18n.changeLanguage(lang)
    expect(noticeText(i18n.t, notice)).toBe(text)
  })
})
