import '@core/i18n'
import { checkHistory, checkPullReply, checkRemoteStatus, checkVersionDiff, checkVersionList } from './syncRecords'

const UNREADABLE = "The server's reply could not be read"
const file = { filepath: 'SKILL.md', content: '# A', content_hash: 'h', file_size: 3 }
const version = { id: 'v2', version: 2, change_summary: 'Two', source: 'web', created_at: '2026-12-01T10:00:00Z', file_count: 1, total_size: 3, git_commit_oid: 'abc' }

describe('pull', () => {
  it.each([
    ['a sound reply', { files: [file], version: 2 }, { files: [file], version: 2 }],
    ['a hash and size of the wrong kind', { files: [{ ...file, content_hash: 5, file_size: '3' }] }, { files: [{ ...file, content_hash: '', file_size: 0 }], version: null }],
    ['no list at all', { version: 2 }, { files: [], version: 2 }],
    ['a version that is text', { files: [], version: '2' }, { files: [], version: null }],
  ])('%s', (_case, reply, expected) => {
    expect(checkPullReply(reply)).toEqual(expected)
  })

  // Leaving one entry out would remove that file from the copy.
  it.each([
    ['an entry that is null', { files: [file, null] }],
    ['a path that is a number', { files: [file, { ...file, filepath: 5 }] }],
    ['content that is an object', { files: [file, { ...file, filepath: 'a.md', content: { t: 1 } }] }],
    ['a reply that is a list', [file]],
  ])('%s refuses the whole reply', (_case, reply) => {
    expect(() => checkPullReply(reply)).toThrow(UNREADABLE)
  })
})

describe('remote status', () => {
  it('keeps a sound status', () => {
    expect(checkRemoteStatus({ skill_id: 's', current_version: 3, files: [{ filepath: 'SKILL.md', content_hash: 'h' }] })).toEqual({
      current_version: 3,
      files: [{ filepath: 'SKILL.md', content_hash: 'h' }],
    })
  })

  it.each([
    ['a version that is text', { current_version: '3', files: [] }],
    ['files that are an object', { current_version: 3, files: { 'SKILL.md': 'h' } }],
    ['an entry without a hash', { current_version: 3, files: [{ filepath: 'SKILL.md' }] }],
    ['null', null],
  ])('%s is refused: the status shows as unknown', (_case, reply) => {
    expect(() => checkRemoteStatus(reply)).toThrow(UNREADABLE)
  })
})

describe('versions and history', () => {
  it.each([
    ['a sound version', [version], [version]],
    ['entries that cannot be read', [null, 'v1', { id: 'x' }, { version: '1' }, { version: -1 }, version], [version]],
    [
      'fields of the wrong kind',
      [{ id: {}, version: 2, change_summary: ['x'], source: 1, created_at: null, file_count: '1', total_size: {}, git_commit_oid: 7 }],
      [{ id: '2', version: 2, change_summary: null, source: undefined, created_at: '', file_count: 0, total_size: 0, git_commit_oid: null }],
    ],
  ])('%s', (_case, versions, expected) => {
    expect(checkVersionList({ versions }).versions).toEqual(expected)
    expect(checkHistory({ versions, total_versions: 9 })).toEqual({ versions: expected, total_versions: 9 })
  })

  it('a total that is no count is the number of versions listed; a list that is not one is empty', () => {
    expect(checkHistory({ versions: [version], total_versions: '9' }).total_versions).toBe(1)
    expect(checkVersionList({ versions: 'v2' })).toEqual({ versions: [] })
    expect(() => checkHistory('v2')).toThrow(UNREADABLE)
  })
})

describe('diff', () => {
  it.each([
    [
      'a sound diff',
      { changes: [{ filepath: 'a.md', status: 'added', newContent: 'A' }], summary: { added: 1, modified: 0, deleted: 0 } },
      { changes: [{ filepath: 'a.md', status: 'added', newContent: 'A' }], summary: { added: 1, modified: 0, deleted: 0 } },
    ],
    [
      'changes that cannot be read and contents of the wrong kind',
      { changes: [null, { status: 'added' }, { filepath: 'b.md', status: 3 }, { filepath: 'c.md', status: 'modified', oldContent: 1, newContent: 'C' }], summary: 'none' },
      { changes: [{ filepath: 'c.md', status: 'modified', newContent: 'C' }], summary: { added: 0, modified: 0, deleted: 0 } },
    ],
    ['changes that are text', { changes: 'a.md', summary: { added: '1' } }, { changes: [], summary: { added: 0, modified: 0, deleted: 0 } }],
  ])('%s', (_case, reply, expected) => {
    expect(checkVersionDiff(reply)).toEqual(expected)
  })

  it('a reply that is no record is refused', () => {
    expect(() => checkVersionDiff([])).toThrow(UNREADABLE)
  })
})
