import { createFakeFetch, jsonResponse, textResponse, type FakeFetch } from '../../test/fakeFetch'

vi.mock('@core/tokenVault', () => ({ whenTokensReady: () => Promise.resolve() }))

import { getApiBaseUrl } from '@core/api/buildSettings'
import '@core/i18n'
import { useAppStore } from '@core/store'
import {
  compareSyncFiles,
  exportSkillArchive,
  getRemoteSyncStatus,
  getSkillDiff,
  getSkillHistory,
  getSkillVersions,
  pullSkill,
  pushSkill,
  type SyncFile,
} from './syncClient'

const API = getApiBaseUrl()
let fake: FakeFetch

beforeEach(() => {
  useAppStore.setState({ isAuthenticated: true, accessToken: 'a1', refreshToken: 'r1', tokenExpiresAt: Date.now() + 3_600_000 })
  fake = createFakeFetch()
  vi.stubGlobal('fetch', fake.fetch)
  vi.spyOn(console, 'log').mockImplementation(() => {})
})
afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

const file = (filepath: string, content_hash: string): SyncFile => ({ filepath, content: '', content_hash, file_size: 0 })

describe('requests', () => {
  test.each([
    ['pull, newest', () => pullSkill('s1'), '/api/user/skills/s1/pull'],
    ['pull, one version', () => pullSkill('s1', 3), '/api/user/skills/s1/pull?version=3'],
    ['status', () => getRemoteSyncStatus('s1'), '/api/user/skills/s1/status'],
    ['versions', () => getSkillVersions('s1'), '/api/user/skills/s1/versions'],
    ['history, limit alone', () => getSkillHistory('s1', { limit: 50 }), '/api/user/skills/s1/history?limit=50'],
    ['history, offset 0', () => getSkillHistory('s1', { limit: 50, offset: 0, include_diff: false }), '/api/user/skills/s1/history?limit=50'],
    ['history, all options', () => getSkillHistory('s1', { limit: 50, offset: 20, include_diff: true }), '/api/user/skills/s1/history?limit=50&offset=20&include_diff=true'],
    ['diff', () => getSkillDiff('s1', 2, 5), '/api/user/skills/s1/diff?from=2&to=5'],
    ['diff with contents', () => getSkillDiff('s1', 2, 5, true), '/api/user/skills/s1/diff?from=2&to=5&include_content=true'],
    ['an id with reserved characters', () => getRemoteSyncStatus('us/a b?#%'), '/api/user/skills/us%2Fa%20b%3F%23%25/status'],
  ])('%s', async (_, run, path) => {
    // One body every sync reply's check reads.
    fake.on('GET', () => true, jsonResponse(200, { files: [], current_version: 1, versions: [], total_versions: 0, changes: [], summary: {} }))
    await expect(run()).resolves.toBeTruthy()
    expect(fake.calls.map((c) => c.url)).toEqual([API + path])
    expect(fake.calls[0].headers).toEqual({ authorization: 'Bearer a1' })
  })

  test('push sends the body as JSON with "/" paths and gives back the reply', async () => {
    fake.on('POST', `${API}/api/user/skills/push`, jsonResponse(200, { version: 7 }))
    const reply = await pushSkill({ skill_id: 's1', files: [file('docs\\guide.md', 'h')], change_summary: 'Desktop sync', source: 'desktop' })
    expect(reply).toEqual({ version: 7 })
    const call = fake.calls[0]
    expect(call.headers['content-type']).toBe('application/json')
    expect(call.body).toBe(
      JSON.stringify({ skill_id: 's1', files: [{ filepath: 'docs/guide.md', content: '', content_hash: 'h', file_size: 0 }], change_summary: 'Desktop sync', source: 'desktop' }),
    )
  })

  test('the archive comes back as bytes', async () => {
    fake.on('GET', `${API}/api/user/skills/s1/export-git`, textResponse(200, new Uint8Array([0x50, 0x4b, 3, 4])))
    const blob = await exportSkillArchive('s1')
    expect([...new Uint8Array(await blob.arrayBuffer())]).toEqual([0x50, 0x4b, 3, 4])
  })

  test.each([
    ['the error text of a 404', () => getSkillDiff('s1', 1, 2), jsonResponse(404, { error: 'Version 2 not found' }), 'Version 2 not found'],
    ['a 500 that is not JSON', () => getSkillVersions('s1'), textResponse(500, '<html>'), 'Failed to get versions (500)'],
    ['a 400 with only a message', () => pullSkill('s1'), jsonResponse(400, { message: 'nope' }), 'Failed to pull skill (400)'],
    ['an empty error text', () => getRemoteSyncStatus('s1'), jsonResponse(409, { error: '' }), 'Failed to get remote status (409)'],
    ['an export refused', () => exportSkillArchive('s1'), textResponse(403, ''), 'Failed to export skill (403)'],
    ['a history refused', () => getSkillHistory('s1', { limit: 50 }), textResponse(502, ''), 'Failed to get history (502)'],
  ])('fails with %s', async (_, run, reply, message) => {
    fake.on('*', () => true, reply)
    await expect(run()).rejects.toThrow(new Error(message))
  })

  test('a push refused names the push', async () => {
    fake.on('POST', () => true, jsonResponse(413, {}))
    await expect(pushSkill({ skill_id: 's', files: [], change_summary: '', source: 'desktop' })).rejects.toThrow('Failed to push skill (413)')
  })

  test.each([
    ['pull', () => pullSkill('s1')],
    ['push', () => pushSkill({ skill_id: 's', files: [], change_summary: '', source: 'desktop' })],
    ['status', () => getRemoteSyncStatus('s1')],
    ['versions', () => getSkillVersions('s1')],
    ['history', () => getSkillHistory('s1', { limit: 50 })],
    ['diff', () => getSkillDiff('s1', 1, 2)],
  ])("a 2xx %s reply that is not JSON fails with the JSON reader's error", async (_, run) => {
    fake.on('*', () => true, textResponse(200, 'not json'))
    await expect(run()).rejects.toBeInstanceOf(SyntaxError)
  })

  // No reply: the call's words, then the reason, never a platform error's class name.
  test.each([
    ['a push', () => pushSkill({ skill_id: 's', files: [], change_summary: '', source: 'desktop' }), 'Failed to push skill'],
    ['a pull', () => pullSkill('s1'), 'Failed to pull skill'],
    ['a diff', () => getSkillDiff('s1', 1, 2, true), 'Failed to get diff'],
    ['an export', () => exportSkillArchive('s1'), 'Failed to export skill'],
  ])('%s that gets no reply names itself, then why', async (_, run, words) => {
    fake.on('*', () => true, () => Promise.reject(new TypeError('Load failed')))
    await expect(run()).rejects.toThrow(new Error(`${words}: Load failed`))
  })

  test("a server's error text is shown on one line, without escapes or hidden marks, cut short", async () => {
    const error = `\u001b[31mVersion\u001b[0m\u2060 2\u00ad\u180e \u{e0041}gone\r\n${'x'.repeat(10_021)}`
    fake.on('*', () => true, jsonResponse(404, { error }))
    const message = await getSkillDiff('s1', 1, 2).catch((e: Error) => e.message)
    expect(message).toBe(`Version 2 gone ${'x'.repeat(185)}…`)
  })

  test('signed out, no request leaves', async () => {
    useAppStore.setState({ isAuthenticated: false, accessToken: null })
    await expect(pullSkill('s1')).rejects.toThrow('Not authenticated')
    expect(fake.calls).toEqual([])
  })
})

describe('compareSyncFiles', () => {
  test('equal lists have no changes', () => {
    const files = [file('a.md', 'A'), file('b.md', 'B')]
    expect(compareSyncFiles(files, { files, current_version: 1 })).toEqual({ has_changes: false, added: [], modified: [], deleted: [] })
  })

  test('added, modified and deleted follow their own lists', () => {
    const result = compareSyncFiles([file('a.md', 'A'), file('b.md', 'B')], { files: [file('b.md', 'C'), file('c.md', 'D')], current_version: 1 })
    expect(result).toEqual({ has_changes: true, added: ['a.md'], modified: ['b.md'], deleted: ['c.md'] })
  })

  test('"\\" and "/" name one file; an empty remote hash counts as added; a repeated path keeps its place', () => {
    const local = [file('docs\\guide.md', 'G'), file('x.md', 'X'), file('y.md', '1'), file('docs/guide.md', 'G2')]
    const remote = { files: [file('docs/guide.md', 'G2'), file('x.md', ''), file('y.md', '1')], current_version: 2 }
    expect(compareSyncFiles(local, remote)).toEqual({ has_changes: true, added: ['x.md'], modified: [], deleted: [] })
  })

  test('an empty local list deletes every remote path in the server order', () => {
    const remote = { files: [file('z.md', '1'), file('a.md', '2'), file('m.md', '3')], current_version: 1 }
    expect(compareSyncFiles([], remote).deleted).toEqual(['z.md', 'a.md', 'm.md'])
  })
})
