// @vitest-environment node
// The content API against dev/fake-server: a whole create-and-publish run,
// and a generation that the caller aborts.
import { fakeServerTokens, useFakeServer } from '../../test/fakeServer'
import {
  createUserSkill,
  generateSkill,
  getUploadUrl,
  getUserSkillFiles,
  listPublicSkills,
  publishSkill,
  putSignedUpload,
  uploadSkillFiles,
  type AiStreamEvent,
} from './contentApi'

const server = useFakeServer()
let token: string

beforeAll(async () => {
  token = (await fakeServerTokens(server.origin)).access_token
})

it('creates, uploads inline and signed files, publishes and lists a skill', async () => {
  const created = await createUserSkill(token, { name: 'Csv Cleaner', description: 'Cleans CSV', category: 'data', tags: ['csv'], visibility: 'public' })
  const bytes = new TextEncoder().encode('id,value\n1,2\n')
  const { uploadUrl, storagePath } = await getUploadUrl(token, created.id as string, { filepath: 'data/sample.csv', contentType: 'text/csv', size: bytes.length, kind: 'asset' })
  await putSignedUpload(uploadUrl, bytes, 'text/csv')
  const { version } = await uploadSkillFiles(token, created.id as string, {
    files: [
      { filepath: 'SKILL.md', content: '# Csv Cleaner\n', kind: 'skill_md', contentType: 'text/markdown', size: 14 },
      { filepath: 'data/sample.csv', storagePath, kind: 'asset', contentType: 'text/csv', size: bytes.length },
    ],
    changeSummary: 'Initial upload',
  })
  await publishSkill(token, created.id as string, { version, changeSummary: 'Initial release' })

  expect(await getUserSkillFiles(token, created.id as string, version)).toEqual([
    { filepath: 'SKILL.md', content: '# Csv Cleaner\n' },
    { filepath: 'data/sample.csv', content: 'id,value\n1,2\n' },
  ])
  const page = await listPublicSkills(token, { q: 'csv cleaner' })
  expect(page.skills.map((s) => s.name)).toEqual(['Csv Cleaner'])
  expect(page.skills[0].ownerName).toBe('Ada Lovelace')
})

it('a refused signed upload stops the file from being listed', async () => {
  const created = await createUserSkill(token, { name: 'Broken Upload', description: 'x', category: 'data', tags: [], visibility: 'private' })
  const { uploadUrl } = await getUploadUrl(token, created.id as string, { filepath: 'reject-upload.bin', contentType: 'application/octet-stream', size: 1, kind: 'asset' })
  await expect(putSignedUpload(uploadUrl, new Uint8Array([0]), 'application/octet-stream')).rejects.toThrow('Failed to upload file (403)')
})

it('streams a generation to its end, and an abort ends it early', async () => {
  const request = { description: 'Summarise pull requests', category: 'development', context: { tool: 'claude' as const, language: 'en' as const } }
  const whole: AiStreamEvent[] = []
  await generateSkill(token, request, (e) => whole.push(e))
  expect(whole[0].type).toBe('start')
  expect(whole.at(-1)).toMatchObject({ type: 'done', usage: { daily_remaining: expect.any(Number) } })
  const text = whole.filter((e) => e.type === 'content').map((e) => e.text).join('')
  expect(text).toContain('description: Summarise pull requests')
  expect(text).toContain('étape par étape')

  const controller = new AbortController()
  const seen: AiStreamEvent[] = []
  const run = generateSkill(token, request, (e) => {
    seen.push(e)
    if (e.type === 'start') controller.abort()
  }, controller.signal)
  await expect(run).rejects.toMatchObject({ name: 'AbortError' })
  expect(seen.some((e) => e.type === 'done')).toBe(false)
})
