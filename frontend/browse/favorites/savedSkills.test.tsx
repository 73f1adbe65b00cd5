import { parse } from 'yaml'
import i18n from '@core/i18n'
import { useAppStore } from '@core/store'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import type { CatalogSkill, ToolInfo } from '@core/types'
import { copySkillLink, exportFileName, exportSkillMarkdown, installToDetectedTools, skillMarkdownStub } from './savedSkills'

const catalogSkill = (over: Partial<CatalogSkill> = {}): CatalogSkill => ({
  id: 'sk-1',
  name: 'Code Review Pro',
  slug: 'acme-code-review-pro',
  description: 'Reviews code',
  author: 'acme',
  category: 'development',
  simple_score: null,
  simple_rating: null,
  repo_url: '',
  ...over,
})

function frontMatter(text: string): unknown {
  const match = /^---\n([\s\S]*?)\n---\n/.exec(text)
  if (!match) throw new Error(`no front matter in ${JSON.stringify(text)}`)
  return parse(match[1])
}

describe('skillMarkdownStub', () => {
  it.each([
    ['a double quote', 'Say "hi"'],
    ['a colon and a key after a line break', 'x\nauthor: evil'],
    ['a front-matter end', 'a\n---\nname: other'],
    ['a backslash before a quote', 'C:\\path\\"'],
    ['a comment sign and leading blanks', '  # not a comment'],
    ['a tab, a return and a NUL', 'a\tb\rc\0d'],
    ['Unicode line breaks', 'a\u0085b\u2028c\u2029d'],
    ['a YAML flow and anchor start', '[*x, {y: &z}]'],
    ['a byte-order mark and DEL', '\ufeffa\u007f'],
    ['non-ASCII text', 'Résumé 数据 🎉'],
  ])('%s reads back unchanged', (_what, value) => {
    const text = skillMarkdownStub({ name: value, description: value, author: value })
    expect(frontMatter(text)).toEqual({ name: value, description: value, author: value })
    // Front matter, the heading and the description line, each line ended.
    expect(text.startsWith('---\nname: "')).toBe(true)
    expect(text.endsWith('\n')).toBe(true)
  })

  it('writes the nine lines of a plain skill', () => {
    expect(skillMarkdownStub(catalogSkill())).toBe(
      '---\nname: "Code Review Pro"\ndescription: "Reviews code"\nauthor: "acme"\n---\n\n# Code Review Pro\n\nReviews code\n',
    )
  })

  it('writes missing fields as empty text and keeps the heading on one line', () => {
    const text = skillMarkdownStub({ name: 'Two\nlines', description: null as unknown as string, author: undefined as unknown as string })
    expect(frontMatter(text)).toEqual({ name: 'Two\nlines', description: '', author: '' })
    expect(text).toContain('\n# Two lines\n')
  })
})

describe('exportFileName', () => {
  it.each([
    ['Code Review Pro!', 'acme-code-review-pro', 'code-review-pro-SKILL.md'],
    ['数据分析', 'acme-data-analysis', 'analysis-SKILL.md'],
    ['数据分析', 'acme-', 'skill-SKILL.md'],
    ['数据分析', '', 'skill-SKILL.md'],
    [' Lint ', 'lint', '-lint--SKILL.md'],
  ])('%j with slug %j gives %j', (name, slug, file) => {
    expect(exportFileName({ name, slug })).toBe(file)
  })
})

describe('operations', () => {
  let bridge: FakeBridge
  const tools: ToolInfo[] = [
    { id: 'claude', name: 'Claude Code', installed: true, config_path: '', skills_path: '', skills_count: 0 },
    { id: 'zed', name: 'Zed', installed: false, config_path: '', skills_path: '', skills_count: 0 },
    { id: 'cursor', name: 'Cursor', installed: true, config_path: '', skills_path: '', skills_count: 0 },
  ]

  beforeEach(async () => {
    await i18n.changeLanguage('en')
    useAppStore.setState({ toast: null, tools })
    bridge = installFakeBridge().on('install_skill', []).on('plugin:fs|write_text_file', null)
    for (const spy of ['log', 'error'] as const) vi.spyOn(console, spy).mockImplementation(() => {})
  })
  afterEach(() => {
    bridge.uninstall()
    vi.restoreAllMocks()
  })
  const toast = () => useAppStore.getState().toast

  it('installs into every detected tool and marks the busy id while it runs', async () => {
    const busy: (string | null)[] = []
    await installToDetectedTools(catalogSkill({ skill_md_raw: '# text' }), 'sk-1', 'favorites', (id) => busy.push(id))
    expect(bridge.callsOf('install_skill')[0].args).toEqual({ skillContent: '# text', skillName: 'code-review-pro', toolIds: ['claude', 'cursor'] })
    expect(busy).toEqual(['sk-1', null])
    expect(toast()).toEqual({ message: 'Installed "Code Review Pro" to 2 tools', type: 'success' })
  })

  it('warns without installing when no tool is detected, and when the skill has no text', async () => {
    const busy = vi.fn()
    useAppStore.setState({ tools: [tools[1]] })
    await installToDetectedTools(catalogSkill({ skill_md_raw: '# text' }), 'sk-1', 'collections', busy)
    expect(toast()).toEqual({ message: 'No AI tools detected. Please install one first.', type: 'warning' })
    expect(busy).not.toHaveBeenCalled()

    useAppStore.setState({ tools })
    bridge.on('get_skill_detail', { skill: {} })
    await installToDetectedTools(catalogSkill(), 'sk-1', 'collections', busy)
    expect(toast()).toEqual({ message: 'This skill has no installable content.', type: 'warning' })
    expect(bridge.callsOf('install_skill')).toEqual([])
  })

  it('exports the SKILL.md text, or the stub, to the path chosen in the save dialog', async () => {
    bridge.on('plugin:dialog|save', '/home/u/out.md')
    await exportSkillMarkdown(catalogSkill({ skill_md_raw: '---\nname: x\n---\n' }), 'favorites')
    await exportSkillMarkdown(catalogSkill({ description: 'Say "hi"' }), 'favorites')
    expect(bridge.callsOf('plugin:dialog|save')[0].args).toEqual({
      options: { defaultPath: 'code-review-pro-SKILL.md', filters: [{ name: 'Markdown', extensions: ['md'] }] },
    })
    const written = bridge.callsOf('plugin:fs|write_text_file').map((c) => new TextDecoder().decode(c.args as Uint8Array))
    expect(written[0]).toBe('---\nname: x\n---\n')
    expect(frontMatter(written[1])).toEqual({ name: 'Code Review Pro', description: 'Say "hi"', author: 'acme' })
    expect(toast()).toEqual({ message: 'Exported "Code Review Pro"', type: 'success' })
  })

  it('writes nothing and says nothing when the dialog is cancelled; a failed write is an error', async () => {
    bridge.on('plugin:dialog|save', null)
    await exportSkillMarkdown(catalogSkill(), 'collections')
    expect(bridge.callsOf('plugin:fs|write_text_file')).toEqual([])
    expect(toast()).toBeNull()

    bridge.on('plugin:dialog|save', '/root/x.md').on('plugin:fs|write_text_file', () => {
      throw 'forbidden path'
    })
    await exportSkillMarkdown(catalogSkill(), 'collections')
    expect(toast()).toEqual({ message: 'Failed to export skill', type: 'error' })
    expect(console.error).toHaveBeenCalledWith('Export failed:', 'forbidden path')
  })

  it('copies the web address of the skill, and reports a refused clipboard', async () => {
    const writeText = vi.fn(async (_text: string) => {})
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } })
    await copySkillLink(catalogSkill(), 'favorites')
    expect(writeText.mock.calls[0][0]).toMatch(/\/skills\/acme-code-review-pro$/)
    expect(toast()).toEqual({ message: 'Link copied to clipboard', type: 'success' })
    writeText.mockRejectedValueOnce(new Error('denied'))
    await copySkillLink(catalogSkill(), 'favorites')
    expect(toast()).toEqual({ message: 'Failed to copy link', type: 'error' })
    vi.unstubAllGlobals()
  })
})
