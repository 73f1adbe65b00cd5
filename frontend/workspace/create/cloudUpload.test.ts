import { createFakeFetch, jsonResponse, textResponse, type FakeFetch } from '../../test/fakeFetch'
import { getApiBaseUrl } from '@core/api/buildSettings'
import { TRANSFER } from '@core/api/requestBound'
import { INLINE_TEXT_LIMIT, createTextFile, fileFromBytes } from './createHelpers'
import { createSkillBody, uploadPackage, type CloudForm } from './cloudUpload'

const API = getApiBaseUrl()
const STORAGE = 'http://storage.test/put'
const texts = { initialUpload: 'Initial upload', initialRelease: 'Initial release', uploadFailed: 'Failed to upload skill' }
const form = (over: Partial<CloudForm> = {}): CloudForm => ({
  name: '  My Skill ',
  description: '',
  descriptionZh: '  ',
  categoryId: 'testing',
  tagsInput: ' react, ,typescript ,, ',
  visibilityId: 'private',
  ...over,
})
const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0xff])

afterEach(() => vi.unstubAllGlobals())

// `first` answers before the routes of a server that takes every step.
function server(first?: (fake: FakeFetch) => void): FakeFetch {
  const fake = createFakeFetch()
  first?.(fake)
  let n = 0
  fake
    .on('POST', `${API}/api/user/skills`, jsonResponse(201, { id: 'us-1' }))
    .on('POST', `${API}/api/user/skills/us-1/upload-url`, () => {
      n += 1
      return jsonResponse(200, { uploadUrl: `${STORAGE}/${n}`, storagePath: `store/${n}` })
    })
    .on('PUT', (u) => u.startsWith(STORAGE), textResponse(200, ''))
    .on('POST', `${API}/api/user/skills/us-1/files`, jsonResponse(200, { version: 1 }))
    .on('POST', `${API}/api/user/skills/us-1/publish`, jsonResponse(200, { success: true }))
  vi.stubGlobal('fetch', fake.fetch)
  return fake
}

const body = (fake: FakeFetch, fragment: string) => fake.callsTo(fragment).map((c) => JSON.parse(c.body ?? 'null'))

describe('the skill body', () => {
  it('trims, falls back to the name, drops an empty Chinese description and empty tags', () => {
    expect(createSkillBody(form())).toEqual({ name: 'My Skill', description: 'My Skill', category: 'testing', tags: ['react', 'typescript'], visibility: 'private' })
    expect(createSkillBody(form({ description: ' d ', descriptionZh: ' 描述 ' }))).toMatchObject({ description: 'd', description_zh: '描述' })
  })
})

describe('uploading a package', () => {
  it('a private upload sends small text inline, binary bytes to the signed address, and does not publish', async () => {
    const fake = server()
    await uploadPackage('tok', form(), [createTextFile('SKILL.md', '# S'), fileFromBytes('assets/logo.png', png)], texts)
    expect(fake.calls.map((c) => `${c.method} ${c.url.replace(API, '')}`)).toEqual([
      'POST /api/user/skills',
      'POST /api/user/skills/us-1/upload-url',
      `PUT ${STORAGE}/1`,
      'POST /api/user/skills/us-1/files',
    ])
    expect(body(fake, '/upload-url')).toEqual([{ filepath: 'assets/logo.png', contentType: 'application/octet-stream', size: 10, kind: 'asset' }])
    const put = fake.callsTo(STORAGE)[0]
    expect(put.headers['content-type']).toBe('application/octet-stream')
    expect(put.headers.authorization).toBeUndefined()
    expect(body(fake, '/files')).toEqual([
      {
        files: [
          { filepath: 'SKILL.md', content: '# S', kind: 'skill_md', contentType: 'text/markdown', size: 3 },
          { filepath: 'assets/logo.png', storagePath: 'store/1', kind: 'asset', contentType: 'application/octet-stream', size: 10 },
        ],
        changeSummary: 'Initial upload',
      },
    ])
    for (const c of fake.calls.filter((c) => c.url.startsWith(API))) expect(c.headers.authorization).toBe('Bearer tok')
  })

  it('a public upload publishes the registered version', async () => {
    const fake = server()
    await uploadPackage('tok', form({ visibilityId: 'public' }), [createTextFile('SKILL.md', '# S')], texts)
    expect(body(fake, '/publish')).toEqual([{ version: 1, changeSummary: 'Initial release' }])
  })

  it('a text file of exactly 2 MiB goes through a signed address', async () => {
    const fake = server()
    const big = createTextFile('notes.md', 'a'.repeat(INLINE_TEXT_LIMIT))
    await uploadPackage('tok', form(), [createTextFile('SKILL.md', '# S'), big], texts)
    expect(body(fake, '/upload-url')).toEqual([{ filepath: 'notes.md', contentType: 'text/markdown', size: INLINE_TEXT_LIMIT, kind: 'other' }])
  })

  it('a refused signed upload fails with the upload text and registers nothing', async () => {
    const refusing = createFakeFetch()
    refusing
      .on('POST', `${API}/api/user/skills`, jsonResponse(201, { id: 'us-1' }))
      .on('POST', `${API}/api/user/skills/us-1/upload-url`, jsonResponse(200, { uploadUrl: `${STORAGE}/x`, storagePath: 's' }))
      .on('PUT', `${STORAGE}/x`, textResponse(403, 'Request has expired'))
    vi.stubGlobal('fetch', refusing.fetch)
    await expect(uploadPackage('tok', form(), [createTextFile('SKILL.md', '#'), fileFromBytes('a.bin', png)], texts)).rejects.toThrow('Failed to upload skill')
    expect(refusing.callsTo('/files')).toEqual([])
  })

  it('a refused publish shows the server text after the version was registered', async () => {
    const fake = createFakeFetch()
    fake
      .on('POST', `${API}/api/user/skills`, jsonResponse(201, { id: 'us-1' }))
      .on('POST', `${API}/api/user/skills/us-1/files`, jsonResponse(200, { version: 1 }))
      .on('POST', `${API}/api/user/skills/us-1/publish`, jsonResponse(403, { message: 'Publishing is disabled' }))
    vi.stubGlobal('fetch', fake.fetch)
    await expect(uploadPackage('tok', form({ visibilityId: 'unlisted' }), [createTextFile('SKILL.md', '#')], texts)).rejects.toThrow('Publishing is disabled')
    expect(fake.callsTo('/files')).toHaveLength(1)
  })
})

describe('a step that gets no reply', () => {
  const STALL = TRANSFER.stallMs!
  beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] }))
  afterEach(() => vi.useRealTimers())
  const never = () => new Promise<Response>(() => {})
  const lost = () => Promise.reject(new TypeError('Load failed'))

  it.each([
    ['a signed upload never answered', 'PUT', STORAGE, never, `Failed to upload skill: Nothing moved to or from the server for ${STALL / 1000} s`],
    ['a file registration never answered', 'POST', '/files', never, `Failed to upload files: Nothing moved to or from the server for ${STALL / 1000} s`],
    ['a signed upload whose connection fails', 'PUT', STORAGE, lost, 'Failed to upload skill: Load failed'],
  ])('%s fails naming its step and why', async (_case, method, fragment, answer, message) => {
    server((fake) => fake.on(method, (u) => u.includes(fragment), answer))
    const upload = uploadPackage('tok', form(), [createTextFile('SKILL.md', '#'), fileFromBytes('a.bin', png)], texts)
    const failed = expect(upload).rejects.toThrow(new Error(message))
    await vi.advanceTimersByTimeAsync(STALL)
    await failed
  })
})
