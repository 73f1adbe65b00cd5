// How the agent is started: its command text, skills as a prompt or temporary folders.
import type { PermissionMode, PlaygroundSkill } from './types'

export type ShellKind = 'posix' | 'powershell'

// One single-quoted literal of the shell, so the value reaches the program unchanged.
export function quoteForShell(value: string, shell: ShellKind = 'posix'): string {
  if (shell === 'powershell') return `'${value.replace(/['\u2018-\u201B]/g, (q) => q + q)}'`
  return `'${value.replace(/'/g, `'\\''`)}'`
}

export function activeSkills(skills: PlaygroundSkill[]): PlaygroundSkill[] {
  return skills.filter((s) => s.name.trim() !== '')
}

export function buildSkillSystemPrompt(skills: PlaygroundSkill[]): string | null {
  const parts = activeSkills(skills)
    .filter((s) => s.content.trim() !== '')
    .map((s) => `# Skill: ${s.name}\n\n${s.content}`)
  return parts.length ? parts.join('\n\n---\n\n') : null
}

export function projectRootFromSkillPath(path: string | undefined | null): string {
  if (!path) return ''
  const skills = path.indexOf('/.claude/skills/')
  if (skills >= 0) return path.slice(0, skills)
  if (path.endsWith('/.claude')) return path.slice(0, -'/.claude'.length)
  const config = path.indexOf('/.claude/')
  if (config >= 0) return path.slice(0, config)
  return ''
}

// The agent finds on its own only the skills in a Claude Code skills folder; others it is given
// as temporary copies.
export function needsTempCopy(skill: PlaygroundSkill): boolean {
  if (skill.content === '') return false
  return !skill.path || !skill.path.replace(/\\/g, '/').includes('/.claude/skills/')
}

export function tempSkillName(skill: PlaygroundSkill, now: number): string {
  const middle = skill.slug !== '' ? skill.slug : skill.name.replace(/\s+/g, '-').toLowerCase()
  return `vantorel-${middle}-${now}`
}

export function buildAgentCommand(opts: {
  permissionMode: PermissionMode
  prompt: string | null
  task: string
  shell?: ShellKind
}): string {
  const shell = opts.shell ?? 'posix'
  const parts = ['claude', '--print', '--output-format', 'stream-json', '--verbose', '--permission-mode', opts.permissionMode]
  if (opts.prompt !== null) parts.push('--system-prompt', quoteForShell(opts.prompt, shell))
  parts.push(quoteForShell(opts.task, shell))
  return parts.join(' ')
}
