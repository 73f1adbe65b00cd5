// Client of the server's authoring and user-skill endpoints. Each call
// takes the access token and sends it as it is: no refresh, no retry.
import { getApiBaseUrl } from './buildSettings'
import { outsideText } from '../lib/outsideText'
import { readReply, ReplyRefused, type ReplyKind } from './replyReader'
import { AI_STREAM, boundedFetch, capRefusal, LIST_CALL, SMALL_CALL, TRANSFER, UPLOAD, type RequestBound } from './requestBound'
import { failedAction } from './requestFailure'
import { withReason } from './installFailure'
import {
  checkFiles,
  checkStreamEvent,
  identity,
  isRecord,
  jsonOf,
  number,
  text,
  unreadableReply,
  type FileRecord,
  type PublicSkillPageRecord,
  type PublicSkillRecord,
  type StreamEventRecord,
  type UserSkillRecord,
} from '../records'

export type AiStreamEvent = StreamEventRecord

export interface GenerateSkillRequest {
  description: string
  category: string
  context: { tool: 'claude'; language: 'en' | 'zh' }
}

export interface EnhanceTextRequest {
  text: string
  type: 'rewrite'
  context: string
}

export type SkillVisibility = 'public' | 'unlisted' | 'private'

export interface CreateUserSkillFields {
  name: string
  description: string
  description_zh?: string
  category: string
  tags: string[]
  visibility: SkillVisibility
}

export type SkillFileKind = 'skill_md' | 'manifest' | 'asset' | 'other'

export interface UploadUrlFields {
  filepath: string
  contentType: string
  size: number
  kind: SkillFileKind
}

export interface SkillFileUpload {
  filepath: string
  content?: string
  storagePath?: string
  kind: SkillFileKind
  contentType: string
  size: number
}

export type UserSkill = UserSkillRecord

export type UserSkillFile = FileRecord

export type PublicSkill = PublicSkillRecord

export type PublicSkillPage = PublicSkillPageRecord

export interface PublicSkillsQuery {
  page?: number
  pageSize?: number
  q?: string
  category?: string
  tag?: string
  hasCover?: boolean
  sort?: string
}

/** Files above this size, or not text, go through a signed upload. */
export const INLINE_FILE_LIMIT = 2 * 1024 * 1024

function headers(accessToken: string, withBody: boolean): Record<string, string> {
  const h: Record<string, string> = { Authorization: `Bearer ${accessToken}` }
  if (withBody) h['Content-Type'] = 'application/json'
  return h
}

async function readJson(res: Response): Promise<unknown> {
  try {
    return await res.json()
  } catch {
    return undefined
  }
}

// A server's error text, made fit for one line of the interface.
function textMember(body: unknown, key: string): string | undefined {
  const v = isRecord(body) ? text(body[key]) : undefined
  return (v && outsideText(v)) || undefined
}

// A long list, read and checked off the page's thread; `seen` is given the reply as one console line.
interface ListReading {
  kind: ReplyKind
  seen?: (logged: string) => void
}

async function checkedList(res: Response, { kind, seen }: ListReading): Promise<unknown> {
  const bytes = await res.arrayBuffer()
  try {
    const { value, logged } = await readReply(kind, bytes)
    if (logged !== undefined) seen?.(logged)
    return value
  } catch (e) {
    if (!(e instanceof ReplyRefused)) throw e
    if (e.logged !== undefined) seen?.(e.logged)
    throw unreadableReply()
  }
}

// A reply past its cap fails with the call's own text and the reason.
async function whole<T>(res: Response, reading: Promise<T>, fixed: string): Promise<T> {
  try {
    return await reading
  } catch (e) {
    const refusal = capRefusal(res)
    if (refusal) throw new Error(withReason(fixed, refusal.message), { cause: refusal })
    throw e
  }
}

// User-skill calls: the reply's `error`, else `message`, else the fixed text. A reply is read
// through its check; one that is not JSON is refused as one of the wrong shape.
async function userSkillCall<T>(
  accessToken: string,
  method: string,
  path: string,
  body: unknown,
  fixed: string,
  check: ((reply: unknown) => T) | ListReading,
  bound: RequestBound = SMALL_CALL,
): Promise<T> {
  const init: RequestInit = { method, headers: headers(accessToken, body !== undefined) }
  if (body !== undefined) init.body = JSON.stringify(body)
  try {
    const res = await boundedFetch(`${getApiBaseUrl()}${path}`, init, bound)
    if (!res.ok) {
      const err = await readJson(res)
      throw new Error(textMember(err, 'error') ?? textMember(err, 'message') ?? fixed)
    }
    if (typeof check !== 'function') return (await whole(res, checkedList(res, check), fixed)) as T
    return check(await whole(res, jsonOf(res), fixed))
  } catch (e) {
    // No reply, or none in time: the call's words, then the reason.
    throw failedAction(fixed, e)
  }
}

// A reply the flow goes on with only when it holds what the next step needs.
function needs<T>(pick: (reply: Record<string, unknown>) => T | undefined): (reply: unknown) => T {
  return (reply) => {
    const picked = isRecord(reply) ? pick(reply) : undefined
    if (picked === undefined) throw unreadableReply()
    return picked
  }
}

const anything = (reply: unknown) => reply

async function readEventStream(res: Response, fixed: string, onEvent: (event: AiStreamEvent) => void): Promise<void> {
  if (!res.ok) {
    let body: unknown
    try {
      body = await res.json()
    } catch {
      throw new Error('Unknown error')
    }
    throw new Error(textMember(body, 'error_description') ?? textMember(body, 'error') ?? fixed)
  }
  const reader = res.body?.getReader()
  if (!reader) throw new Error('No response body')
  const decoder = new TextDecoder('utf-8')
  // Only the unfinished line is kept, in pieces: a long event is joined once, when its line ends.
  let unfinished: string[] = []
  const deliver = (line: string) => {
    if (!line.startsWith('data: ')) return
    let event: AiStreamEvent | null
    try {
      event = checkStreamEvent(JSON.parse(line.slice(6)))
    } catch {
      return
    }
    // An event that is not a record with a type says nothing a view can act on.
    if (!event) return
    // A failing handler must not end the stream for the events after it.
    try {
      onEvent(event)
    } catch (e) {
      console.error('Stream event handler failed:', e)
    }
  }
  for (;;) {
    const { done, value } = await whole(res, reader.read(), fixed)
    if (done) break
    const piece = decoder.decode(value, { stream: true })
    let from = 0
    for (let end = piece.indexOf('\n'); end >= 0; end = piece.indexOf('\n', from)) {
      unfinished.push(piece.slice(from, end))
      const line = unfinished.join('')
      unfinished = []
      from = end + 1
      deliver(line)
    }
    if (from < piece.length) unfinished.push(piece.slice(from))
  }
  // A last piece without a line feed is dropped.
}

export async function generateSkill(
  accessToken: string,
  request: GenerateSkillRequest,
  onEvent: (event: AiStreamEvent) => void,
  abortSignal?: AbortSignal,
): Promise<void> {
  const res = await boundedFetch(
    `${getApiBaseUrl()}/api/v1/desktop/generate-skill`,
    { method: 'POST', headers: headers(accessToken, true), body: JSON.stringify(request), signal: abortSignal },
    AI_STREAM,
  )
  await readEventStream(res, 'Failed to generate skill', onEvent)
}

export async function enhanceText(accessToken: string, request: EnhanceTextRequest, onEvent: (event: AiStreamEvent) => void): Promise<void> {
  const res = await boundedFetch(
    `${getApiBaseUrl()}/api/v1/desktop/enhance-text`,
    { method: 'POST', headers: headers(accessToken, true), body: JSON.stringify(request) },
    AI_STREAM,
  )
  await readEventStream(res, 'Failed to enhance text', onEvent)
}

export function createUserSkill(accessToken: string, fields: CreateUserSkillFields): Promise<{ id: string; [key: string]: unknown }> {
  const body: Record<string, unknown> = {
    name: fields.name,
    description: fields.description,
    category: fields.category,
    tags: fields.tags,
    visibility: fields.visibility,
  }
  if (fields.description_zh) body.description_zh = fields.description_zh
  const created = needs((reply) => {
    const id = identity(reply.id)
    return id === undefined ? undefined : { ...reply, id }
  })
  return userSkillCall(accessToken, 'POST', '/api/user/skills', body, 'Failed to create skill', created)
}

export function getUploadUrl(accessToken: string, skillId: string, file: UploadUrlFields): Promise<{ uploadUrl: string; storagePath: string }> {
  const body = { filepath: file.filepath, contentType: file.contentType, size: file.size, kind: file.kind }
  const address = needs((reply) => {
    const uploadUrl = text(reply.uploadUrl)
    const storagePath = text(reply.storagePath)
    return uploadUrl && storagePath ? { uploadUrl, storagePath } : undefined
  })
  return userSkillCall(accessToken, 'POST', `/api/user/skills/${skillId}/upload-url`, body, 'Failed to get upload URL', address)
}

/**
 * Sends a file's bytes to a signed upload address. The reply is checked:
 * a file the storage refused must not be listed as uploaded.
 */
export async function putSignedUpload(uploadUrl: string, bytes: BodyInit, contentType: string): Promise<void> {
  const res = await boundedFetch(uploadUrl, { method: 'PUT', headers: { 'Content-Type': contentType }, body: bytes }, UPLOAD)
  // Nothing of the body is read: dropping it ends the request and its timers.
  void res.body?.cancel().catch(() => {})
  if (!res.ok) throw new Error(`Failed to upload file (${res.status})`)
}

export function uploadSkillFiles(
  accessToken: string,
  skillId: string,
  upload: { files: SkillFileUpload[]; changeSummary: string },
): Promise<{ version: number; [key: string]: unknown }> {
  const uploaded = needs((reply) => {
    const version = number(reply.version)
    return version !== undefined && Number.isInteger(version) ? { ...reply, version } : undefined
  })
  return userSkillCall(accessToken, 'POST', `/api/user/skills/${skillId}/files`, { files: upload.files, changeSummary: upload.changeSummary }, 'Failed to upload files', uploaded, UPLOAD)
}

export function publishSkill(accessToken: string, skillId: string, publication: { version: number; changeSummary: string }): Promise<unknown> {
  return userSkillCall(accessToken, 'POST', `/api/user/skills/${skillId}/publish`, { version: publication.version, changeSummary: publication.changeSummary }, 'Failed to publish skill', anything)
}

/**
 * The user's skills: a reply that is the list or holds it as `skills`; entries that cannot be read
 * are left out, any other reply is refused. `seen` is given the reply as it came, as one console
 * line (escaped and cut), before its check refuses it.
 */
export function listUserSkills(accessToken: string, seen?: (logged: string) => void): Promise<UserSkill[]> {
  return userSkillCall(accessToken, 'GET', '/api/user/skills', undefined, 'Failed to list skills', { kind: 'userSkills', seen }, LIST_CALL)
}

export function getUserSkillFiles(accessToken: string, skillId: string, version?: number): Promise<UserSkillFile[]> {
  const query = version ? `?version=${version}` : ''
  return userSkillCall(accessToken, 'GET', `/api/user/skills/${skillId}/files${query}`, undefined, 'Failed to get files', checkFiles, TRANSFER)
}

export function listPublicSkills(accessToken: string, query: PublicSkillsQuery = {}): Promise<PublicSkillPage> {
  const params = new URLSearchParams()
  if (query.page) params.append('page', String(query.page))
  if (query.pageSize) params.append('page_size', String(query.pageSize))
  if (query.q) params.append('q', query.q)
  if (query.category) params.append('category', query.category)
  if (query.tag) params.append('tag', query.tag)
  if (query.hasCover !== undefined) params.append('has_cover', query.hasCover ? 'true' : 'false')
  if (query.sort) params.append('sort', query.sort)
  const qs = params.toString()
  return userSkillCall(accessToken, 'GET', `/api/user/skills/public${qs ? `?${qs}` : ''}`, undefined, 'Failed to load marketplace', { kind: 'publicPage' }, LIST_CALL)
}

export const contentApi = {
  generateSkill,
  enhanceText,
  createUserSkill,
  getUploadUrl,
  putSignedUpload,
  uploadSkillFiles,
  publishSkill,
  listUserSkills,
  getUserSkillFiles,
  listPublicSkills,
}
