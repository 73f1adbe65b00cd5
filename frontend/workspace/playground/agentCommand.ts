// How the agent is started: its arguments, skills as a prompt or temporary folders.
import type { PermissionMode, PlaygroundSkill } from './types'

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

// The agent's argument vector. It is started without any shell reading it, so no value needs
// quoting; "--" ends the options, so a task that begins with "-" is still the task.
export function buildAgentArgs(opts: { permissionMode: PermissionMode; prompt: string | null; task: string }): string[] {
  const args = ['claude', '--print', '--output-format', 'stream-json', '--verbose', '--permission-mode', opts.permissionMode]
  if (opts.prompt !== null) args.push('--system-prompt', opts.prompt)
  args.push('--', opts.task)
  return args
}
