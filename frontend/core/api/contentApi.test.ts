import { createFakeFetch, jsonResponse, streamResponse, textResponse } from '../../test/fakeFetch'
import '@core/i18n'
import {
  createUserSkill,
  enhanceText,
  generateSkill,
  getUploadUrl,
  getUserSkillFiles,
  listPublicSkills,
  listUserSkills,
  putSignedUpload,
  uploadSkillFiles,
  type AiStreamEvent,
} from './contentApi'
import { getApiBaseUrl } from './buildSettings'

const request = { description: 'A skill that writes tests', category: 'development', context: { tool: 'claude' as const, language: 'en' as const } }
const GEN = `${getApiBaseUrl()}/api/v1/desktop/generate-skill`

afterEach(() => vi.unstubAllGlobals())

function useFake() {
  const fake = createFakeFetch()
  vi.stubGlobal('fetch', fake.fetch)
  return fake
}

async function eventsOf(pieces: (string | Uint8Array)[]): Promise<AiStreamEvent[]> {
  useFake().on('POST', GEN, streamResponse(pieces))
  const seen: AiStreamEvent[] = []
  await generateSkill('tok', request, (e) => seen.push(e))
  return seen
}

describe('AI event streams', () => {
  const euro = new TextEncoder().encode('data: {"type":"content","text":"€"}\n')
  it.each([
    ['a line split across two chunks', ['data: {"type":"con', 'tent","text":"ab"}\n'], [{ type: 'content', text: 'ab' }]],
    ['two events in one chunk', ['data: {"type":"start","generation_id":"g1"}\ndata: {"type":"done","usage":{"daily_remaining":4}}\n'], [{ type: 'start', generation_id: 'g1' }, { type: 'done', usage: { daily_remaining: 4 } }]],
    ['other fields, blank lines and broken JSON', ['event: message\n\n: comment\ndata: {not json}\ndata: {"type":"done"}\n'], [{ type: 'done' }]],
    ['a last line without a line feed', ['data: {"type":"content","text":"a"}\ndata: {"type":"done"}'], [{ type: 'content', text: 'a' }]],
    ['events that are not records with a type, and a remaining count of the wrong kind', ['data: null\ndata: 1\ndata: "content"\ndata: {"text":"x"}\ndata: {"type":5}\ndata: {"type":"done","usage":{"daily_remaining":{"n":4}}}\n'], [{ type: 'done', usage: { daily_remaining: null } }]],
    ['a character split between chunks', [euro.slice(0, 33), euro.slice(33)], [{ type: 'content', text: '€' }]],
    ['a line in many chunks, ended inside the next event\'s first piece', ['data: {"type":"con', 'tent","te', 'xt":"ab"}\ndata: {"ty', 'pe":"done"}\n'], [{ type: 'content', text: 'ab' }, { type: 'done' }]],
    ['a text that is no text', ['data: {"type":"content","text":{}}\ndata: {"type":"content","text":5}\n'], [{ type: 'content' }, { type: 'content' }]],
  ])('%s', async (_name, pieces, expected) => {
    expect(await eventsOf(pieces)).toEqual(expected)
  })

  it('sends the bearer token and the JSON body', async () => {
    const fake = useFake().on('POST', GEN, streamResponse(['data: {"type":"done"}\n']))
    await generateSkill('tok-1', request, () => {})
    expect(fake.calls[0].headers).toMatchObject({ authorization: 'Bearer tok-1', 'content-type': 'application/json' })
    expect(JSON.parse(fake.calls[0].body!)).toEqual(request)
  })

  it.each([
    ['error_description wins', jsonResponse(429, { error: 'rate_limited', error_description: 'Daily generation limit reached' }), 'Daily generation limit reached'],
    ['else error', jsonResponse(400, { error: 'bad_request' }), 'bad_request'],
    ['else the fixed text', jsonResponse(500, {}), 'Failed to generate skill'],
    ['a body that is not JSON', textResponse(429, 'Too many'), 'Unknown error'],
    ['an OK reply without a body', new Response(null, { status: 200 }), 'No response body'],
  ])('failure: %s', async (_name, response, message) => {
    useFake().on('POST', GEN, response)
    await expect(generateSkill('tok', request, () => {})).rejects.toThrow(message)
  })

  it('an error event does not fail the call', async () => {
    useFake().on('POST', `${getApiBaseUrl()}/api/v1/desktop/enhance-text`, streamResponse(['data: {"type":"error","message":"boom"}\n']))
    const seen: AiStreamEvent[] = []
    await enhanceText('tok', { text: 'x', type: 'rewrite', context: 'shorter' }, (e) => seen.push(e))
    expect(seen).toEqual([{ type: 'error', message: 'boom' }])
  })

  it.each([
    ['generateSkill', (h: (e: AiStreamEvent) => void) => generateSkill('tok', request, h), GEN],
    ['enhanceText', (h: (e: AiStreamEvent) => void) => enhanceText('tok', { text: 'x', type: 'rewrite', context: '' }, h), `${getApiBaseUrl()}/api/v1/desktop/enhance-text`],
  ] as const)('%s passes over a handler that throws and delivers the later events', async (_name, call, url) => {
    useFake().on('POST', url, streamResponse(['data: {"type":"content","text":"a"}\ndata: {"type":"content","text":"b"}\n', 'data: {"type":"done"}\n']))
    const seen: unknown[] = []
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {})
    await call((e) => {
      seen.push(e.text ?? e.type)
      if (e.text === 'a') throw new Error('handler broke')
    })
    quiet.mockRestore()
    expect(seen).toEqual(['a', 'b', 'done'])
  })

  it('enhanceText falls back to its own fixed text', async () => {
    useFake().on('POST', `${getApiBaseUrl()}/api/v1/desktop/enhance-text`, jsonResponse(502, {}))
    await expect(enhanceText('tok', { text: 'x', type: 'rewrite', context: '' }, () => {})).rejects.toThrow('Failed to enhance text')
  })
})

describe('user-skill calls', () => {
  it.each([
    [{}, '/api/user/skills/public'],
    [{ page: 1, pageSize: 12, hasCover: false }, '/api/user/skills/public?page=1&page_size=12&has_cover=false'],
    [{ page: 0, pageSize: 0, q: 'pdf tools', category: 'data', tag: 'csv', hasCover: true, sort: 'new' }, '/api/user/skills/public?q=pdf+tools&category=data&tag=csv&has_cover=true&sort=new'],
  ])('listPublicSkills %j requests %s', async (query, path) => {
    const fake = useFake().on('GET', () => true, jsonResponse(200, { skills: [] }))
    await listPublicSkills('tok', query)
    expect(fake.calls[0].url).toBe(`${getApiBaseUrl()}${path}`)
    expect(fake.calls[0].headers.authorization).toBe('Bearer tok')
  })

  it('listPublicSkills fills the owner fields and keeps the rest', async () => {
    useFake().on('GET', () => true, jsonResponse(200, {
      skills: [
        { id: 'a', owner_name: 'Grace', cover_url: 'c.png', owner_id: 'u1', owner_avatar: 'a.png' },
        { id: 'b', ownerName: 'Ada', coverUrl: 'd.png' },
      ],
      page: 2, page_size: 12, total: 14, facets: { x: 1 },
    }))
    const page = await listPublicSkills('tok', {})
    expect(page.skills[0]).toMatchObject({ ownerName: 'Grace', coverUrl: 'c.png', ownerId: 'u1', ownerAvatar: 'a.png', owner_name: 'Grace' })
    expect(page.skills[1]).toMatchObject({ ownerName: 'Ada', coverUrl: 'd.png' })
    expect(page).toMatchObject({ page: 2, page_size: 12, total: 14, facets: { x: 1 } })
  })

  it.each([
    [undefined, '/api/user/skills/s1/files'],
    [0, '/api/user/skills/s1/files'],
    [3, '/api/user/skills/s1/files?version=3'],
  ])('getUserSkillFiles version %s requests %s', async (version, path) => {
    const fake = useFake().on('GET', () => true, jsonResponse(200, []))
    await getUserSkillFiles('tok', 's1', version)
    expect(fake.calls[0].url).toBe(`${getApiBaseUrl()}${path}`)
  })

  it.each([
    [jsonResponse(403, { error: 'Forbidden here', message: 'ignored' }), 'Forbidden here'],
    [jsonResponse(400, { message: 'Bad paging' }), 'Bad paging'],
    [jsonResponse(401, {}), 'Failed to list skills'],
    [textResponse(500, '<html>'), 'Failed to list skills'],
  ])('a failed reply gives error, else message, else the fixed text (%#)', async (response, message) => {
    useFake().on('GET', () => true, response)
    await expect(listUserSkills('tok')).rejects.toThrow(message)
  })

  // The upload goes on with the created skill's id, the signed address and the new version.
  const fields = { name: 'N', description: 'd', category: 'other', tags: [], visibility: 'private' as const }
  const uploadFields = { filepath: 'a.png', contentType: 'image/png', size: 2, kind: 'asset' as const }
  it.each([
    ['a created skill without an id', () => createUserSkill('tok', fields), { id: { v: 1 }, name: 'N' }],
    ['an upload address that is not text', () => getUploadUrl('tok', 's1', uploadFields), { uploadUrl: { href: 'x' }, storagePath: 'p' }],
    ['an upload without a storage path', () => getUploadUrl('tok', 's1', uploadFields), { uploadUrl: 'http://storage.test/ok' }],
    ['files stored without a version number', () => uploadSkillFiles('tok', 's1', { files: [], changeSummary: '' }), { version: '2' }],
    ['a reply that is not JSON', () => createUserSkill('tok', fields), '<html>'],
  ])('%s is refused', async (_case, call, reply) => {
    useFake().on('POST', () => true, typeof reply === 'string' ? textResponse(200, reply) : jsonResponse(200, reply))
    await expect(call()).rejects.toThrow("The server's reply could not be read")
  })

  it('sound replies of the upload steps pass, with a numeric id as text', async () => {
    useFake()
      .on('POST', `${getApiBaseUrl()}/api/user/skills`, jsonResponse(200, { id: 7, slug: 'n' }))
      .on('POST', `${getApiBaseUrl()}/api/user/skills/s1/upload-url`, jsonResponse(200, { uploadUrl: 'http://storage.test/ok', storagePath: 'p' }))
      .on('POST', `${getApiBaseUrl()}/api/user/skills/s1/files`, jsonResponse(200, { version: 1, files: 1 }))
    await expect(createUserSkill('tok', fields)).resolves.toMatchObject({ id: '7', slug: 'n' })
    await expect(getUploadUrl('tok', 's1', uploadFields)).resolves.toEqual({ uploadUrl: 'http://storage.test/ok', storagePath: 'p' })
    await expect(uploadSkillFiles('tok', 's1', { files: [], changeSummary: '' })).resolves.toEqual({ version: 1, files: 1 })
  })

  it('a refused signed upload fails instead of passing unnoticed', async () => {
    const fake = useFake()
      .on('PUT', 'http://storage.test/ok', textResponse(200, ''))
      .on('PUT', 'http://storage.test/expired', textResponse(403, 'Request has expired'))
    await expect(putSignedUpload('http://storage.test/ok', new Uint8Array([1, 2]), 'image/png')).resolves.toBeUndefined()
    await expect(putSignedUpload('http://storage.test/expired', new Uint8Array([1]), 'image/png')).rejects.toThrow('Failed to upload file (403)')
    expect(fake.calls[0].headers).toEqual({ 'content-type': 'image/png' })
  })
})
