import { backendCommands } from './commands'
import { clearResponseCache } from './cache'
import { installFakeBridge, type FakeBridge } from './testing/fakeBridge'
import type { CatalogSkill } from './types'

const skill = (slug: string, stars?: number | null, id = `${slug}-${stars}`) =>
  ({ id, slug, name: slug, github_stars: stars }) as CatalogSkill

let bridge: FakeBridge

beforeEach(() => {
  bridge = installFakeBridge()
  vi.spyOn(console, 'log').mockImplementation(() => {})
  clearResponseCache()
})
afterEach(() => {
  bridge.uninstall()
  vi.restoreAllMocks()
})

describe('search de-duplication', () => {
  it.each([
    ['more stars later wins, at the first place', [skill('a', 10), skill('b', 1), skill('a', 25)], ['a-25', 'b-1']],
    ['equal stars keep the first', [skill('a', 5), skill('a', 5)], ['a-5']],
    ['both without stars keep the first', [skill('a', undefined, 'first'), skill('a', null, 'second')], ['first']],
    ['missing stars count as zero', [skill('a', null), skill('a', 1)], ['a-1']],
    ['fewer stars later lose', [skill('a', 9), skill('a', 3)], ['a-9']],
  ])('%s', async (_name, input, ids) => {
    bridge.on('search_skills', input)
    const result = await backendCommands.searchSkills('pdf', 12)
    expect(result.map((s) => s.id)).toEqual(ids)
    expect(bridge.calls[0]).toEqual({ name: 'search_skills', args: { query: 'pdf', limit: 12 } })
  })
})

describe('argument objects', () => {
  it.each([
    ['getCatalog leaves out undefined members', () => backendCommands.getCatalog(2, 24, undefined, 'popular', undefined), 'get_catalog', { page: 2, limit: 24, sortBy: 'popular' }],
    ['detectTools sends an empty object', () => backendCommands.detectTools(), 'detect_tools', {}],
    ['installSkill', () => backendCommands.installSkill('# x', 'X', ['cursor']), 'install_skill', { skillContent: '# x', skillName: 'X', toolIds: ['cursor'] }],
    [
      'installSkillFiles sends [path, content] pairs in order',
      () => backendCommands.installSkillFiles([{ path: 'SKILL.md', content: 'a' }, { path: 'lib/x.py', content: 'b' }], 'X', ['codex']),
      'install_skill_files',
      { files: [['SKILL.md', 'a'], ['lib/x.py', 'b']], skillName: 'X', toolIds: ['codex'] },
    ],
    [
      'installSkillFilesToProject',
      () => backendCommands.installSkillFilesToProject([{ path: 'SKILL.md', content: 'a' }], 'X', '/p', 'cursor'),
      'install_skill_files_to_project',
      { files: [['SKILL.md', 'a']], skillName: 'X', projectPath: '/p', toolId: 'cursor' },
    ],
    ['getKolDetail with a username alone', () => backendCommands.getKolDetail('alice'), 'get_kol_detail', { username: 'alice', includeSkills: true, skillsLimit: 20 }],
  ])('%s', async (_name, run, command, args) => {
    bridge.on(command, null)
    await run()
    expect(bridge.calls).toEqual([{ name: command, args }])
  })
})

describe('cached author calls', () => {
  it('invokes the list once within five minutes and again after a clear', async () => {
    bridge.on('get_kol_list', { kols: [] })
    await backendCommands.getKolList()
    await backendCommands.getKolList()
    expect(bridge.callsOf('get_kol_list')).toHaveLength(1)
    expect(bridge.calls[0].args).toEqual({ limit: 20, offset: 0, sort: 'followers' })
    expect(console.log).toHaveBeenCalledWith('[getKolList] Cache hit:', 'kol:20:0:followers')
    clearResponseCache()
    await backendCommands.getKolList()
    expect(bridge.callsOf('get_kol_list')).toHaveLength(2)
  })

  it('caches the detail under its key', async () => {
    bridge.on('get_kol_detail', { skills: [] })
    await backendCommands.getKolDetail('alice')
    await backendCommands.getKolDetail('alice')
    expect(bridge.callsOf('get_kol_detail')).toHaveLength(1)
    expect(console.log).toHaveBeenCalledWith('[getKolDetail] Cache hit:', 'kol-detail:alice:true:20')
  })

  it('stores nothing when the command fails', async () => {
    let fail = true
    bridge.on('get_kol_list', () => {
      if (fail) throw new Error('Failed to fetch authors: timeout')
      return { kols: [] }
    })
    await expect(backendCommands.getKolList()).rejects.toBe('Failed to fetch authors: timeout')
    fail = false
    await expect(backendCommands.getKolList()).resolves.toEqual({ kols: [] })
    expect(bridge.callsOf('get_kol_list')).toHaveLength(2)
  })

  it.each([
    ['an error body', { error: 'Internal Server Error' }, 2],
    ['an error beside a list', { kols: [], error: 'partial outage' }, 2],
    ['a body that is no object', 'Bad Gateway', 2],
    ['a null error member', { kols: [], error: null }, 1],
  ])('%s is cached only when it carries no error', async (_, reply, calls) => {
    bridge.on('get_kol_list', reply).on('get_kol_detail', reply)
    for (let i = 0; i < 2; i++) {
      await backendCommands.getKolList()
      await backendCommands.getKolDetail('alice')
    }
    expect(bridge.callsOf('get_kol_list')).toHaveLength(calls)
    expect(bridge.callsOf('get_kol_detail')).toHaveLength(calls)
  })
})

describe('replies', () => {
  it('getSkillDetail answers the skill member, or null without one', async () => {
    bridge.on('get_skill_detail', (args: { slug: string }) => (args.slug === 'ok' ? { skill: skill('ok', 1) } : { error: 'Not found' }))
    expect((await backendCommands.getSkillDetail('ok'))?.slug).toBe('ok')
    expect(await backendCommands.getSkillDetail('missing')).toBeNull()
  })

  it('passes a failure on as the plain error text', async () => {
    bridge.on('get_installed_skills', () => {
      throw new Error('Unknown tool: nope')
    })
    await expect(backendCommands.getInstalledSkills('nope')).rejects.toBe('Unknown tool: nope')
  })
})
