// Typed wrappers of the back-end commands the core and the views share.
import { readReply, ReplyRefused, type ReplyKind } from './api/replyReader'
import { invoke } from './bridge'
import { getCachedResponse, isCacheableReply, setCachedResponse } from './cache'
import type {
  CatalogPage,
  CatalogSkill,
  InstalledSkill,
  KolDetail,
  KolListReply,
  SkillDetailReply,
  SkillFileContent,
  SkillFilesReply,
  ToolInfo,
} from './types'

// Members whose value is undefined are left out, so the command applies its default.
function defined(args: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(args).filter(([, v]) => v !== undefined))
}

function call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>(command, defined(args))
}

const filePairs = (files: SkillFileContent[]) => files.map((f) => [f.path, f.content])

// Bytes from any realm (a test's encoder makes them in another).
const isBytes = (value: unknown): value is ArrayBuffer => Object.prototype.toString.call(value) === '[object ArrayBuffer]'

// A long list: its reply is parsed and checked off the page's thread. A reply that cannot be
// read fails with the reader's message, as the bridge's own parse did.
async function listCall<T>(kind: ReplyKind, command: string, args: Record<string, unknown>): Promise<T> {
  const reply = await invoke<unknown>(command, defined(args), { replyBytes: true })
  try {
    return (await readReply(kind, isBytes(reply) ? reply : JSON.stringify(reply ?? null))).value as T
  } catch (e) {
    throw e instanceof ReplyRefused ? e.message : e
  }
}

export const backendCommands = {
  detectTools: () => call<ToolInfo[]>('detect_tools'),

  getInstalledSkills: (toolId: string) => call<InstalledSkill[]>('get_installed_skills', { toolId }),

  installSkill: (skillContent: string, skillName: string, toolIds: string[]) =>
    call<string[]>('install_skill', { skillContent, skillName, toolIds }),

  readSkillContent: (skillPath: string) => call<string>('read_skill_content', { skillPath }),

  // One entry per slug, each checked.
  searchSkills: (query: string, limit?: number) => listCall<CatalogSkill[]>('searchSkills', 'search_skills', { query, limit }),

  // The page's skills are checked; the rest of the reply is as it came.
  getCatalog: (page?: number, limit?: number, category?: string, sortBy?: string, type?: string) =>
    listCall<CatalogPage>('catalogPage', 'get_catalog', { page, limit, category, sortBy, type }),

  getKolList: async (limit = 20, offset = 0, sort = 'followers'): Promise<KolListReply> => {
    const key = `kol:${limit}:${offset}:${sort}`
    const cached = getCachedResponse<KolListReply>(key)
    if (cached !== null) {
      console.log('[getKolList] Cache hit:', key)
      return cached
    }
    const args = { limit, offset, sort }
    console.log('[getKolList] Cache miss, calling invoke with:', args)
    const reply = await call<KolListReply>('get_kol_list', args)
    console.log('[getKolList] Received data:', reply)
    if (isCacheableReply(reply)) setCachedResponse(key, reply)
    return reply
  },

  getKolDetail: async (username: string, includeSkills = true, skillsLimit = 20): Promise<KolDetail> => {
    const key = `kol-detail:${username}:${includeSkills}:${skillsLimit}`
    const cached = getCachedResponse<KolDetail>(key)
    if (cached !== null) {
      console.log('[getKolDetail] Cache hit:', key)
      return cached
    }
    console.log('[getKolDetail] Fetching:', username)
    const reply = await call<KolDetail>('get_kol_detail', { username, includeSkills, skillsLimit })
    if (isCacheableReply(reply)) setCachedResponse(key, reply)
    return reply
  },

  getSkillDetail: async (slug: string): Promise<CatalogSkill | null> => {
    const reply = await call<SkillDetailReply | null>('get_skill_detail', { slug })
    return reply?.skill ?? null
  },

  installSkillFiles: (files: SkillFileContent[], skillName: string, toolIds: string[]) =>
    call<string[]>('install_skill_files', { files: filePairs(files), skillName, toolIds }),

  installSkillFilesToProject: (files: SkillFileContent[], skillName: string, projectPath: string, toolId: string) =>
    call<string>('install_skill_files_to_project', { files: filePairs(files), skillName, projectPath, toolId }),

  getSkillFiles: (skillId: string) => call<SkillFilesReply>('get_skill_files', { skillId }),

  getRemoteFileContent: (rawUrl: string) => call<string>('get_remote_file_content', { rawUrl }),
}

// Whether anything is at the path; a refused call counts as absent.
export async function pathExists(path: string): Promise<boolean> {
  try {
    return (await invoke<boolean>('check_path_exists', { path })) === true
  } catch {
    return false
  }
}

export const {
  detectTools,
  getInstalledSkills,
  installSkill,
  readSkillContent,
  searchSkills,
  getCatalog,
  getKolList,
  getKolDetail,
  getSkillDetail,
  installSkillFiles,
  installSkillFilesToProject,
  getSkillFiles,
  getRemoteFileContent,
} = backendCommands

export type BackendCommands = typeof backendCommands
