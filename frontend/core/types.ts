// Records shared between the back end's commands, the server and the views.

export interface ToolInfo {
  name: string
  id: string
  config_path: string
  skills_path: string
  installed: boolean
  skills_count: number
}

export interface InstalledSkill {
  name: string
  path: string
  description: string | null
  author: string | null
  tool_id: string
}

export interface CatalogSkill {
  id: string
  name: string
  slug: string
  description: string
  description_zh?: string
  author: string
  category: string
  tags?: string[]
  simple_score: number | null
  simple_rating: string | null
  github_stars?: number | null
  repo_url: string
  skill_path?: string | null
  skill_md_raw?: string
  is_aggregator?: boolean
}

export interface CatalogPage {
  skills?: CatalogSkill[]
  pagination?: { totalPages?: number; [key: string]: unknown }
  [key: string]: unknown
}

export interface KolProfile {
  id: string
  githubUsername: string
  displayName: string
  avatarUrl: string
  githubFollowers: number
  skillCount: number
  bio: string
}

export interface KolListReply {
  kols: KolProfile[]
  [key: string]: unknown
}

export interface KolDetail {
  user?: { stats?: { totalStars?: number; [key: string]: unknown }; [key: string]: unknown }
  skills?: CatalogSkill[]
  pagination?: { hasMore?: boolean; total?: number; [key: string]: unknown }
  [key: string]: unknown
}

export interface SkillDetailReply {
  skill?: CatalogSkill
  [key: string]: unknown
}

export interface SkillFileNode {
  type: 'file' | 'folder'
  name: string
  path: string
  children?: SkillFileNode[]
}

export interface SkillFilesReply {
  tree: SkillFileNode[]
  repo_url: string
  branch: string
  skill_path: string
  stats: { total_files: number; [key: string]: unknown }
  [key: string]: unknown
}

// One file of a skill as the front end holds it; sent to the back end as a [path, content] pair.
export interface SkillFileContent {
  path: string
  content: string
}

export interface UserInfo {
  name?: string
  github_username?: string
  avatar_url?: string
  email?: string
  [key: string]: unknown
}

export interface FavoriteEntry {
  id: string
  skill_id: string
  skill: CatalogSkill
}

export interface SkillCollection {
  id: string
  name: string
  description: string
  skills: CatalogSkill[]
}
