import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react'
import { createFakeFetch, jsonResponse, type FakeFetch } from '../../test/fakeFetch'

vi.mock('@core/tokenVault', () => ({ whenTokensReady: () => Promise.resolve() }))

import i18n from '@core/i18n'
import { getApiBaseUrl } from '@core/api/buildSettings'
import { useAppStore } from '@core/store'
import { SyncStatusBadge, VersionSourceBadge } from './badges'
import type { SkillVersion, VersionDiff } from './syncClient'
import { VersionDiffDialog } from './VersionDiffDialog'
import { answerDiff, setDiffWorkerFactory, type DiffRequest, type DiffWorkerLike } from './diffRows'
import { InlineDiffWorker } from '../../test/inlineDiffWorker'
import { VersionHistoryDialog } from './VersionHistoryDialog'

const API = getApiBaseUrl()
const DIFF = (from: number, to: number) => `${API}/api/user/skills/s1/diff?from=${from}&to=${to}&include_content=true`
const v = (version: number, over: Partial<SkillVersion> = {}): SkillVersion => ({
  id: `id-${version}`,
  version,
  change_summary: `change ${version}`,
  source: 'web',
  created_at: '2026-01-05T15:07:00Z',
  file_count: 1,
  total_size: 1280,
  ...over,
})
const diff = (changes: VersionDiff['changes'], summary = { added: 0, modified: 0, deleted: 0 }): VersionDiff => ({ changes, summary })

let fake: FakeFetch

beforeEach(async () => {
  await i18n.changeLanguage('en')
  useAppStore.setState({ isAuthenticated: true, accessToken: 'a1', refreshToken: 'r1', tokenExpiresAt: Date.now() + 3_600_000 })
  fake = createFakeFetch()
  vi.stubGlobal('fetch', fake.fetch)
})
afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('VersionDiffDialog', () => {
  test('starts from the second entry to the first and asks for that diff at once', async () => {
    fake.on('GET', DIFF(4, 5), jsonResponse(200, diff([], { added: 0, modified: 0, deleted: 0 })))
    render(<VersionDiffDialog skillId="s1" versions={[v(5), v(4, { change_summary: '' }), v(3)]} onClose={() => {}} />)
    expect(await screen.findByText('No changes between these versions')).toBeInTheDocument()
    expect(screen.getByTestId('diff-summary').textContent).toBe('0 Added0 Modified0 Deleted')
    expect(screen.getAllByRole('option').map((o) => o.textContent).slice(0, 3)).toEqual(['v5 - change 5', 'v4 - No summary', 'v3 - change 3'])
  })

  test.each([
    ['a single version', [v(1)]],
    ['no versions', []],
  ])('with %s both sides are 1 and nothing is asked', async (_, versions) => {
    render(<VersionDiffDialog skillId="s1" versions={versions} onClose={() => {}} />)
    expect(screen.getByText('Select different versions to compare')).toBeInTheDocument()
    expect(fake.calls).toEqual([])
  })

  test('the pair is sent as chosen; only the reply for the pair chosen last is shown', async () => {
    let answerOld!: (r: Response) => void
    fake.on('GET', DIFF(4, 5), () => new Promise<Response>((resolve) => (answerOld = resolve)))
    fake.on('GET', DIFF(5, 3), jsonResponse(200, diff([{ filepath: 'new.md', status: 'added', newContent: 'n' }], { added: 1, modified: 0, deleted: 0 })))
    render(<VersionDiffDialog skillId="s1" versions={[v(5), v(4), v(3)]} onClose={() => {}} />)
    fireEvent.change(screen.getByTestId('diff-from'), { target: { value: '5' } })
    fireEvent.change(screen.getByTestId('diff-to'), { target: { value: '3' } })
    expect(await screen.findByText('new.md')).toBeInTheDocument()
    await act(async () => answerOld(jsonResponse(200, diff([{ filepath: 'stale.md', status: 'deleted' }], { added: 0, modified: 0, deleted: 1 }))))
    expect(screen.queryByText('stale.md')).toBeNull()
    expect(screen.getByTestId('diff-summary').textContent).toBe('1 Added0 Modified0 Deleted')
    expect(fake.calls.map((c) => c.url)).toEqual([DIFF(4, 5), DIFF(5, 3)])
  })

  test('a long file is compared off the page and drawn a screenful at a time', async () => {
    const text = (tag: string) => Array.from({ length: 10_000 }, (_, i) => (i % 3 ? `line ${i}` : `${tag} ${i}`)).join('\n')
    const modified = { filepath: 'big.md', status: 'modified', oldContent: text('old'), newContent: text('new') }
    fake.on('GET', DIFF(1, 2), jsonResponse(200, diff([modified], { added: 0, modified: 1, deleted: 0 })))
    let held: DiffRequest | undefined
    let worker: DiffWorkerLike | undefined
    setDiffWorkerFactory(() => {
      worker = { onmessage: null, onerror: null, postMessage: (r: DiffRequest) => void (held = r), terminate: () => {} }
      return worker
    })
    try {
      render(<VersionDiffDialog skillId="s1" versions={[v(2), v(1)]} onClose={() => {}} />)
      fireEvent.click(await screen.findByRole('button', { name: /big\.md/ }))
      expect(within(screen.getByTestId('change-lines')).getByText('Loading...')).toBeInTheDocument()
      expect(held).toMatchObject({ status: 'modified', oldText: modified.oldContent, newText: modified.newContent })
      await act(async () => worker!.onmessage?.({ data: answerDiff(held!) }))
      const rows = screen.getByTestId('change-lines').querySelectorAll('tr:not([data-virtual-spacer])')
      expect(rows.length).toBeGreaterThan(0)
      expect(rows.length).toBeLessThan(100)
      expect(rows[0].textContent).toBe('1- old 0')
      expect(rows[1].textContent).toBe('2+ new 0')
    } finally {
      setDiffWorkerFactory(() => new InlineDiffWorker())
    }
  })

  test.each([
    ['fails', (w: DiffWorkerLike) => void w.onerror?.(new Event('error'))],
    ['cannot start', null],
  ])('a diff worker that %s shows the file could not be compared, not loading for ever', async (_how, fail) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    fake.on('GET', DIFF(1, 2), jsonResponse(200, diff([{ filepath: 'a.md', status: 'modified', oldContent: 'a\n', newContent: 'b\n' }])))
    let worker: DiffWorkerLike | undefined
    setDiffWorkerFactory(() => {
      worker = {
        onmessage: null,
        onerror: null,
        postMessage: () => {
          if (!fail) throw new Error('no worker here')
        },
        terminate: () => {},
      }
      return worker
    })
    try {
      render(<VersionDiffDialog skillId="s1" versions={[v(2), v(1)]} onClose={() => {}} />)
      fireEvent.click(await screen.findByRole('button', { name: /a\.md/ }))
      if (fail) await act(async () => fail(worker!))
      const lines = screen.getByTestId('change-lines')
      expect(await within(lines).findByText('The comparison could not be computed')).toBeInTheDocument()
      expect(within(lines).queryByText('Loading...')).toBeNull()
    } finally {
      setDiffWorkerFactory(() => new InlineDiffWorker())
    }
  })

  test('equal sides keep the diff on view; an expanded path stays expanded in the next comparison', async () => {
    const modified = { filepath: 'SKILL.md', status: 'modified', oldContent: 'a\nb', newContent: 'a\nc' }
    fake.on('GET', DIFF(2, 3), jsonResponse(200, diff([modified], { added: 0, modified: 1, deleted: 0 })))
    fake.on('GET', DIFF(1, 3), jsonResponse(200, diff([{ ...modified, oldContent: '' }], { added: 0, modified: 1, deleted: 0 })))
    render(<VersionDiffDialog skillId="s1" versions={[v(3), v(2), v(1)]} onClose={() => {}} />)
    fireEvent.click(await screen.findByRole('button', { name: /SKILL\.md/ }))
    const rows = (await within(screen.getByTestId('change-lines')).findAllByRole('row')).map((r) => r.textContent)
    expect(rows).toEqual(['1  a', '2- b', '3+ c'])

    fireEvent.change(screen.getByTestId('diff-from'), { target: { value: '3' } })
    expect(screen.getByText('Select different versions to compare')).toBeInTheDocument()
    expect(screen.getByTestId('change-lines')).toBeInTheDocument()

    // An empty old text shows a box with no lines.
    fireEvent.change(screen.getByTestId('diff-from'), { target: { value: '1' } })
    await waitFor(() => expect(fake.callsTo('from=1')).toHaveLength(1))
    await waitFor(() => expect(within(screen.getByTestId('change-lines')).queryAllByRole('row')).toEqual([]))
  })

  test('an added file ending in a line feed ends in a bare marker; a change without contents only turns', async () => {
    fake.on('GET', DIFF(1, 2), jsonResponse(200, diff([{ filepath: 'a.md', status: 'added', newContent: 'x\n' }, { filepath: 'b.md', status: 'deleted' }])))
    render(<VersionDiffDialog skillId="s1" versions={[v(2), v(1)]} onClose={() => {}} />)
    fireEvent.click(await screen.findByRole('button', { name: /a\.md/ }))
    expect((await within(screen.getByTestId('change-lines')).findAllByRole('row')).map((r) => r.textContent)).toEqual(['1+ x', '2+ '])
    const b = screen.getByRole('button', { name: /b\.md/ })
    fireEvent.click(b)
    expect(b).toHaveAttribute('aria-expanded', 'true')
    expect(screen.getAllByTestId('change-lines')).toHaveLength(1)
  })

  test('a failed request shows its message', async () => {
    fake.on('GET', DIFF(1, 2), jsonResponse(404, { error: 'Version 1 not found' }))
    render(<VersionDiffDialog skillId="s1" versions={[v(2), v(1)]} onClose={() => {}} />)
    expect(await screen.findByText('Version 1 not found')).toBeInTheDocument()
  })
})

describe('VersionHistoryDialog', () => {
  const HISTORY = `${API}/api/user/skills/s1/history?limit=50`
  const versions = [v(7, { source: 'desktop', git_commit_oid: 'abcdef1234567' }), v(6, { file_count: 1 }), v(1, { source: 'robot', change_summary: '' })]

  test('shows the count, the current entry and the entries of the one reply', async () => {
    fake.on('GET', HISTORY, jsonResponse(200, { versions, total_versions: 60 }))
    const onRollback = vi.fn()
    render(<VersionHistoryDialog skillId="s1" skillName="Notes" currentVersion={7} onClose={() => {}} onRollback={onRollback} />)
    expect(await screen.findByTestId('history-count')).toHaveTextContent('60 versions · Current: v7')
    const entries = screen.getAllByTestId('history-entry')
    expect(entries).toHaveLength(3)
    expect(entries[0]).toHaveTextContent('Current')
    expect(entries[0]).toHaveTextContent('abcdef1')
    expect(entries[1]).toHaveTextContent('1 file')
    expect(entries[1]).toHaveTextContent('1.3 KB')
    expect(entries[1]).not.toHaveTextContent('abcdef1')
    expect(within(entries[0]).queryByRole('button', { name: 'Rollback to this version' })).toBeNull()
    fireEvent.click(within(entries[2]).getByRole('button', { name: 'Rollback to this version' }))
    expect(onRollback).toHaveBeenCalledWith(1)
    expect(fake.calls.map((c) => c.url)).toEqual([HISTORY])
  })

  test('without onRollback no entry offers one', async () => {
    fake.on('GET', HISTORY, jsonResponse(200, { versions, total_versions: 3 }))
    render(<VersionHistoryDialog skillId="s1" skillName="Notes" currentVersion={7} onClose={() => {}} />)
    await screen.findAllByTestId('history-entry')
    expect(screen.queryByRole('button', { name: 'Rollback to this version' })).toBeNull()
  })

  test('compare with previous shows the comparison in place; its close brings the list back', async () => {
    fake.on('GET', HISTORY, jsonResponse(200, { versions, total_versions: 3 }))
    fake.on('GET', DIFF(6, 7), jsonResponse(200, diff([])))
    render(<VersionHistoryDialog skillId="s1" skillName="Notes" currentVersion={7} onClose={() => {}} />)
    const entries = await screen.findAllByTestId('history-entry')
    fireEvent.click(within(entries[2]).getByRole('button', { name: 'Compare with previous' }))
    expect(screen.getByText('Select different versions to compare')).toBeInTheDocument()
    fireEvent.click(within(screen.getByTestId('version-diff')).getByRole('button', { name: 'Close' }))
    fireEvent.click(within(screen.getAllByTestId('history-entry')[0]).getByRole('button', { name: 'Compare with previous' }))
    expect(await screen.findByText('No changes between these versions')).toBeInTheDocument()
    fireEvent.click(within(screen.getByTestId('version-diff')).getByRole('button', { name: 'Close' }))
    expect(screen.getAllByTestId('history-entry')).toHaveLength(3)
    expect(fake.callsTo('/history')).toHaveLength(1)
  })

  test('view files lists what the version holds; a failure stays shown above the entries', async () => {
    fake.on('GET', HISTORY, jsonResponse(200, { versions, total_versions: 3 }))
    fake.on('GET', `${API}/api/user/skills/s1/pull?version=6`, jsonResponse(200, { version: 6, files: [{ filepath: 'SKILL.md', content: 'x', content_hash: 'h', file_size: 2048 }] }))
    fake.on('GET', `${API}/api/user/skills/s1/pull?version=1`, jsonResponse(404, { error: 'Version 1 not found' }))
    render(<VersionHistoryDialog skillId="s1" skillName="Notes" currentVersion={7} onClose={() => {}} />)
    const entries = await screen.findAllByTestId('history-entry')
    fireEvent.click(within(entries[1]).getByRole('button', { name: 'View files at this version' }))
    expect(await screen.findByTestId('version-files')).toHaveTextContent('Files at v6SKILL.md2.0 KB')
    fireEvent.click(within(entries[2]).getByRole('button', { name: 'View files at this version' }))
    expect(await screen.findByText('Version 1 not found')).toBeInTheDocument()
    expect(screen.getAllByTestId('history-entry')).toHaveLength(3)
  })

  test('a failed history shows only its message', async () => {
    fake.on('GET', HISTORY, jsonResponse(500, {}))
    render(<VersionHistoryDialog skillId="s1" skillName="Notes" currentVersion={7} onClose={() => {}} />)
    expect(await screen.findByText('Failed to get history (500)')).toBeInTheDocument()
    expect(screen.queryByTestId('history-count')).toBeNull()
  })
})

test.each([
  ['cli', 'purple'],
  ['web', 'blue'],
  ['api', 'green'],
  ['desktop', 'orange'],
  ['robot', 'gray'],
  ['constructor', 'gray'],
])('the source %s is %s', (source, colour) => {
  render(<VersionSourceBadge source={source} />)
  expect(screen.getByText(source)).toHaveAttribute('data-source-colour', colour)
})

test.each([
  ['in_sync', 'In Sync'],
  ['local_changes', 'Local Changes'],
  ['remote_changes', 'Remote Changes'],
  ['conflict', 'Conflict'],
  ['not_synced', 'Not Synced'],
  ['unknown', 'Status Unknown'],
] as const)('the status %s reads %s', (status, label) => {
  render(<SyncStatusBadge status={status} />)
  expect(screen.getByTestId('sync-status')).toHaveTextContent(label)
})
