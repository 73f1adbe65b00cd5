// The explorer's own words in both languages: the open-folder button names the system's file
// manager, the footer counts with plural forms, and a known category reads as the app names it.
import { fireEvent, render, screen, within } from '@testing-library/react'
import i18n from '@core/i18n'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import type { ToolInfo } from '@core/types'
import { SkillsExplorer, type FolderNode } from './SkillsExplorer'

const TOOL: ToolInfo = { id: 'claude', name: 'Claude Code', installed: true, config_path: '/h/.claude', skills_path: '/h/.claude/skills', skills_count: 1 }
const ROOT = '/h/.claude/skills'

const file = (path: string, content: string, category: string | null): FolderNode => ({
  name: path.split('/').pop()!,
  path,
  is_dir: false,
  children: null,
  content,
  metadata: { name: null, description: null, author: 'ann', category },
})
const folder = (path: string, children: FolderNode[]): FolderNode => ({ name: path.split('/').pop()!, path, is_dir: true, children, content: null, metadata: null })

let bridge: FakeBridge
let root: FolderNode

async function open() {
  render(<SkillsExplorer tool={TOOL} directPath={ROOT} title="Claude Code - Skills" onClose={() => {}} />)
  await within(screen.getByTestId('explorer-tree')).findByRole('button', { name: 'skills' })
}

beforeEach(() => {
  bridge = installFakeBridge().on('get_folder_tree', () => root)
  root = folder(ROOT, [file(`${ROOT}/SKILL.md`, '# One', 'development')])
})
afterEach(async () => {
  bridge.uninstall()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  await i18n.changeLanguage('en')
})

describe.each([
  ['Linux x86_64', 'en', 'Open in File Manager'],
  ['Linux x86_64', 'zh', '在文件管理器中打开'],
  ['MacIntel', 'en', 'Open in Finder'],
  ['MacIntel', 'zh', '在访达中打开'],
])('on %s in %s', (platform, lang, label) => {
  it(`the open-folder button reads "${label}"`, async () => {
    vi.spyOn(navigator, 'platform', 'get').mockReturnValue(platform)
    await i18n.changeLanguage(lang)
    await open()
    const button = screen.getByRole('button', { name: label })
    expect(button).toHaveAttribute('title', label)
  })
})

it.each([
  ['en', [], '0 files · 1 folder'],
  ['en', ['a.md'], '1 file · 1 folder'],
  ['en', ['a.md', 'b.md'], '2 files · 1 folder'],
  ['zh', [], '0 个文件 · 1 个文件夹'],
  ['zh', ['a.md'], '1 个文件 · 1 个文件夹'],
  ['zh', ['a.md', 'b.md'], '2 个文件 · 1 个文件夹'],
])('in %s the footer counts the files %j', async (lang, names, footer) => {
  root = folder(ROOT, names.map((n) => file(`${ROOT}/${n}`, '# x', null)))
  await i18n.changeLanguage(lang)
  await open()
  expect(screen.getByTestId('explorer-counts').textContent).toBe(footer)
})

it.each([
  ['en', 'development', 'Development'],
  ['zh', 'development', '开发'],
  ['zh', 'Home-Brewed', 'Home-Brewed'],
])('in %s the category %j reads %j', async (lang, category, label) => {
  root = folder(ROOT, [file(`${ROOT}/SKILL.md`, '# One', category)])
  await i18n.changeLanguage(lang)
  await open()
  fireEvent.click(within(screen.getByTestId('explorer-tree')).getByRole('button', { name: 'SKILL.md' }))
  expect(within(screen.getByTestId('explorer-preview')).getByText(label)).toBeInTheDocument()
})
