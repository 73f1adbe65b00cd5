import { createFakeFetch, jsonResponse, textResponse } from '../../test/fakeFetch'
import {
  buildRawGitHubUrl,
  fetchSkillFilesFromGitHub,
  fetchSkillFolderFromGitHub,
  GITHUB_WALK_LIMITS,
  listGitHubDir,
  parseGitHubRepoUrl,
  skillFolderName,
  type GitHubFetchReport,
} from './github'
import { readListing, type ListingRequest } from './listing'
import { setListingWorkerFactory, type ListingWorkerLike } from './listingParser'
import { InlineListingWorker } from '../../test/inlineListingWorker'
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

describe('the bounds of one fetch', () => {
  const SKILL = 'https://github.com/o/r'
  // A download that sends one byte every `everyMs` for as long as it is read; `cancelled` tells
  // whether the fetch gave it up.
  function dripping(everyMs: number) {
    const state = { cancelled: false }
    const body = new ReadableStream<Uint8Array>({
      pull: (controller) =>
        new Promise<void>((resolve) => {
          setTimeout(() => {
            if (!state.cancelled) controller.enqueue(new Uint8Array([0x23]))
            resolve()
          }, everyMs)
        }),
      cancel: () => {
        state.cancelled = true
      },
    })
    return { state, response: new Response(body, { status: 200 }) }
  }
  function serveDrip(everyMs: number) {
    const drip = dripping(everyMs)
    useFake()
      .on('GET', `${API}/repos/o/r/contents/s?ref=main`, jsonResponse(200, [file('s/SKILL.md')]))
      .on('GET', `${RAW}/o/r/main/s/SKILL.md`, () => drip.response)
    return drip.state
  }
  // The fetch's outcome once it settles: its report, or what it rejected with.
  function watch(promise: Promise<unknown>) {
    const seen: { report?: unknown; error?: unknown } = {}
    promise.then(
      (report) => (seen.report = report),
      (error) => (seen.error = error),
    )
    return seen
  }

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    vi.stubEnv('VITE_GITHUB_STALL_MS', '10000')
    vi.stubEnv('VITE_GITHUB_DEADLINE_MS', '60000')
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.unstubAllEnvs()
  })

  it('ends a download that never stalls but never ends at the deadline, and drops it', async () => {
    const drip = serveDrip(5000)
    const seen = watch(fetchSkillFolderFromGitHub(SKILL, 's'))
    await vi.advanceTimersByTimeAsync(59_000)
    expect(seen).toEqual({})
    await vi.advanceTimersByTimeAsync(1_000)
    const report = seen.report as GitHubFetchReport
    expect(report.files).toEqual([])
    expect(report.exceeded).toMatchObject({ key: 'tooSlow', values: { count: 60 } })
    expect(drip.cancelled).toBe(true)
  })

  it('counts the deadline for the whole fetch, not for each request', async () => {
    vi.stubEnv('VITE_GITHUB_STALL_MS', '50000')
    const slowListing = () =>
      new Promise<Response>((resolve) => {
        setTimeout(() => resolve(jsonResponse(200, [file('s/SKILL.md')])), 40_000)
      })
    useFake()
      .on('GET', /contents/, slowListing)
      .on('GET', `${RAW}/o/r/main/s/SKILL.md`, () => dripping(5000).response)
    const seen = watch(fetchSkillFolderFromGitHub(SKILL, 's'))
    await vi.advanceTimersByTimeAsync(60_000)
    expect((seen.report as GitHubFetchReport).exceeded?.key).toBe('tooSlow')
  })
})

describe('reading a listing', () => {
  afterEach(() => setListingWorkerFactory(() => new InlineListingWorker()))

  it('goes through the listing worker: the bytes are handed over, and its answer is what the walk follows', async () => {
    const posted: ListingRequest[] = []
    setListingWorkerFactory(() => {
      const worker: ListingWorkerLike = {
        onmessage: null,
        onerror: null,
        postMessage(request) {
          posted.push(request)
          // The worker's own reading, not the bytes, decides what is fetched.
          queueMicrotask(() => worker.onmessage?.({ data: { id: request.id, outcome: { kind: 'entries', entries: [{ type: 'file', name: 'b.md', path: 's/b.md' }] } } }))
        },
        terminate() {},
      }
      return worker
    })
    useFake()
      .on('GET', `${API}/repos/o/r/contents/s?ref=main`, jsonResponse(200, [file('s/a.md')]))
      .on('GET', `${RAW}/o/r/main/s/b.md`, textResponse(200, 'b'))
    expect(await listGitHubDir('o', 'r', 's')).toEqual([{ path: 'b.md', content: 'b' }])
    expect(posted).toHaveLength(1)
    expect(JSON.parse(new TextDecoder().decode(posted[0].bytes))).toEqual([file('s/a.md')])
    expect(posted[0].maxEntries).toBe(GITHUB_WALK_LIMITS.files)
  })

  it('a worker that fails fails the fetch instead of reading the listing on the page', async () => {
    setListingWorkerFactory(() => {
      const worker: ListingWorkerLike = { onmessage: null, onerror: null, postMessage: () => queueMicrotask(() => worker.onerror?.(new Error('gone'))), terminate() {} }
      return worker
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    useFake().on('GET', /contents/, jsonResponse(200, [file('s/a.md')]))
    await expect(listGitHubDir('o', 'r', 's')).rejects.toThrow('The GitHub listing could not be read')
  })

  const enc = (v: unknown) => new TextEncoder().encode(typeof v === 'string' ? v : JSON.stringify(v))
  it.each([
    ['not JSON', enc('[{'), { kind: 'notList' }],
    ['a single file', enc(file('SKILL.md')), { kind: 'notList' }],
    [
      'entries that cannot be followed, left out',
      enc([null, 1, 'a', { type: 'file', name: {}, path: 'x' }, { type: 'dir', name: 'd', path: 7 }, { type: 'symlink', name: 'l', path: 'l' }, file('a.md'), dir('d')]),
      { kind: 'entries', entries: [{ type: 'file', name: 'a.md', path: 'a.md' }, { type: 'dir', name: 'd', path: 'd' }] },
    ],
    ['more entries than the walk takes', enc([file('a'), file('b'), file('c')]), { kind: 'tooMany' }],
    ['as many as it takes, besides others', enc([file('a'), { type: 'submodule', name: 'm', path: 'm' }, file('b')]), { kind: 'entries', entries: [file('a'), file('b')] }],
  ])('%s', (_name, bytes, expected) => {
    expect(readListing(bytes, 2)).toEqual(expected)
  })
})
