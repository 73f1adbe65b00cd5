import type { InstalledSkill } from '@core/types'
import { compareSkillLists, detectConflicts, detectFolderClashes, sanitizeSkillDirName } from './syncLogic'

const skill = (name: string, path: string, tool_id = 'claude'): InstalledSkill => ({ name, path, description: null, author: null, tool_id })

describe('sanitizeSkillDirName', () => {
  it.each([
    ['My Skill', 'my-skill'],
    ['  Code_Review v2 ', 'code_review-v2'],
    ['Tab\tName', 'tabname'],
    ['Café Déjà', 'caf-dj'],
    ['   ', 'skill'],
    // Nothing ASCII is left: the FNV-1a hash of the trimmed name's UTF-8 bytes.
    ['数据', 'skill-e3481ca7dca6cd5'],
  ])('%j gives %j', (name, folder) => {
    expect(sanitizeSkillDirName(name)).toBe(folder)
  })
})

describe('detectConflicts', () => {
  const source = [skill('My Skill', '/h/.claude/skills/skill-one'), skill('Lint', '/h/.claude/skills/lint'), skill('Docs', '/h/.claude/skills/docs.md')]
  const all = new Set(source.map((s) => s.path))

  it('matches names without regard to case, in source and target order', () => {
    const targets = new Map([
      ['cursor', [skill('LINT', '/h/.cursor/skills/x', 'cursor')]],
      ['codex', [skill('lint', '/h/.codex/skills/lint', 'codex'), skill('my skill', '/h/.codex/skills/ms', 'codex')]],
    ])
    const found = detectConflicts(source, all, targets)
    expect(found.map((c) => [c.skill.name, c.existsIn, c.folderHolders])).toEqual([
      ['My Skill', ['codex'], []],
      ['Lint', ['cursor', 'codex'], []],
    ])
  })

  it('reports a target folder that the copy would write into although its skill has another name', () => {
    const targets = new Map([
      ['cursor', [skill('Someone Else', '/h/.cursor/skills/my-skill', 'cursor'), skill('my-skill', '/h/.cursor/skills/my-skill.md', 'cursor')]],
    ])
    const [conflict, ...rest] = detectConflicts(source, all, targets)
    expect(rest).toEqual([])
    expect(conflict.skill.name).toBe('My Skill')
    expect(conflict.existsIn).toEqual(['cursor'])
    expect(conflict.folder).toBe('my-skill')
    // The single-file skill my-skill.md is not in the way: the copy makes a folder beside it.
    expect(conflict.folderHolders).toEqual(['Someone Else'])
  })

  it('names that differ in more than case do not match, and unchosen skills are left out', () => {
    const targets = new Map([['cursor', [skill('My-Skill', '/h/.cursor/skills/other', 'cursor'), skill('Lint', '/h/.cursor/skills/lint', 'cursor')]]])
    expect(detectConflicts(source, new Set([source[0].path]), targets)).toEqual([])
    expect(detectConflicts(source, all, new Map())).toEqual([])
  })
})

describe('detectFolderClashes', () => {
  it('groups chosen skills whose names give one folder, in source order', () => {
    const chosen = [skill('My Skill', '/a'), skill('Other', '/b'), skill('my-skill', '/c'), skill('MY SKILL!', '/d')]
    expect(detectFolderClashes(chosen)).toEqual([{ folder: 'my-skill', skills: [chosen[0], chosen[2], chosen[3]] }])
    expect(detectFolderClashes(chosen.slice(0, 2))).toEqual([])
  })
})

describe('compareSkillLists', () => {
  it('splits by lower-case name and keeps each tool order and duplicates', () => {
    const a = [skill('Alpha', '/a/alpha'), skill('Beta', '/a/beta'), skill('alpha', '/a/alpha2')]
    const b = [skill('beta', '/b/beta'), skill('Gamma', '/b/gamma')]
    const result = compareSkillLists(a, b)
    expect(result.onlyInSource.map((s) => s.path)).toEqual(['/a/alpha', '/a/alpha2'])
    expect(result.inBoth.map((s) => s.path)).toEqual(['/a/beta'])
    expect(result.onlyInCompare.map((s) => s.path)).toEqual(['/b/gamma'])
    expect(compareSkillLists(a, null)).toEqual({ onlyInSource: [], onlyInCompare: [], inBoth: [] })
  })
})
