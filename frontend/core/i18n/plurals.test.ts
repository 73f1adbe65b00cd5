// Every text that holds a count, read with 0, 1 and 2 in both languages: English has a singular
// form for one, Chinese one form for all.
import i18n from '.'

afterAll(async () => {
  await i18n.changeLanguage('en')
})

const name = { name: 'Kit' }

// key, further values, English for 0/1/2, Chinese for 0/1/2
const TABLE: [string, Record<string, string>, string[], string[]][] = [
  ['explorer.files', {}, ['0 files', '1 file', '2 files'], ['0 个文件', '1 个文件', '2 个文件']],
  ['explorer.folders', {}, ['0 folders', '1 folder', '2 folders'], ['0 个文件夹', '1 个文件夹', '2 个文件夹']],
  ['discover.showingCount', {}, ['Showing 0 skills', 'Showing 1 skill', 'Showing 2 skills'], ['显示 0 个技能', '显示 1 个技能', '显示 2 个技能']],
  ['discover.installedToTools', name, ['Installed "Kit" to 0 tools', 'Installed "Kit" to 1 tool', 'Installed "Kit" to 2 tools'], ['已将「Kit」安装到 0 个工具', '已将「Kit」安装到 1 个工具', '已将「Kit」安装到 2 个工具']],
  ['aiGenerate.installedToTools', name, ['Installed "Kit" to 0 tools', 'Installed "Kit" to 1 tool', 'Installed "Kit" to 2 tools'], ['已将「Kit」安装到 0 个工具', '已将「Kit」安装到 1 个工具', '已将「Kit」安装到 2 个工具']],
  ['skillDetail.installedToTools', name, ['Installed "Kit" to 0 tools', 'Installed "Kit" to 1 tool', 'Installed "Kit" to 2 tools'], ['已将「Kit」安装到 0 个工具', '已将「Kit」安装到 1 个工具', '已将「Kit」安装到 2 个工具']],
  ['marketplacePage.installedToTools', name, ['Installed "Kit" to 0 tools', 'Installed "Kit" to 1 tool', 'Installed "Kit" to 2 tools'], ['已将「Kit」安装到 0 个工具', '已将「Kit」安装到 1 个工具', '已将「Kit」安装到 2 个工具']],
  ['favorites.installed', name, ['Installed "Kit" to 0 tools', 'Installed "Kit" to 1 tool', 'Installed "Kit" to 2 tools'], ['已将「Kit」安装到 0 个工具', '已将「Kit」安装到 1 个工具', '已将「Kit」安装到 2 个工具']],
  ['collections.installed', name, ['Installed "Kit" to 0 tools', 'Installed "Kit" to 1 tool', 'Installed "Kit" to 2 tools'], ['已将「Kit」安装到 0 个工具', '已将「Kit」安装到 1 个工具', '已将「Kit」安装到 2 个工具']],
  ['collections.installedCollection', name, ['Installed 0 skills from "Kit"', 'Installed 1 skill from "Kit"', 'Installed 2 skills from "Kit"'], ['已从「Kit」安装 0 个技能', '已从「Kit」安装 1 个技能', '已从「Kit」安装 2 个技能']],
  ['collections.skills', {}, ['0 skills', '1 skill', '2 skills'], ['0 个技能', '1 个技能', '2 个技能']],
  ['create.install.installedToTools', {}, ['Skill installed to 0 tools', 'Skill installed to 1 tool', 'Skill installed to 2 tools'], ['已安装到 0 个工具', '已安装到 1 个工具', '已安装到 2 个工具']],
  ['create.import.binaryNotice', {}, ['Imported 0 binary files. They can be exported as Claude zip but not edited.', 'Imported 1 binary file. It can be exported as Claude zip but not edited.', 'Imported 2 binary files. They can be exported as Claude zip but not edited.'], ['已导入 0 个二进制文件。它们可通过 Claude zip 导出但无法编辑。', '已导入 1 个二进制文件。它们可通过 Claude zip 导出但无法编辑。', '已导入 2 个二进制文件。它们可通过 Claude zip 导出但无法编辑。']],
  ['mySkills.history.totalVersions', {}, ['0 versions', '1 version', '2 versions'], ['0 个版本', '1 个版本', '2 个版本']],
  ['mySkills.history.files', {}, ['0 files', '1 file', '2 files'], ['0 个文件', '1 个文件', '2 个文件']],
  ['playground.skillsActive', {}, ['0 skills active', '1 skill active', '2 skills active'], ['已启用 0 个技能', '已启用 1 个技能', '已启用 2 个技能']],
  ['playground.skillsLoaded', {}, ['0 skills loaded', '1 skill loaded', '2 skills loaded'], ['已加载 0 个技能', '已加载 1 个技能', '已加载 2 个技能']],
  ['skillDetail.installedFilesToProject', {}, ['Installed 0 files to project', 'Installed 1 file to project', 'Installed 2 files to project'], ['已将 0 个文件安装到项目', '已将 1 个文件安装到项目', '已将 2 个文件安装到项目']],
  ['skillDetail.installedToToolsSkippedBinary', { ...name, files: 'a.png' }, ['Installed "Kit" to 0 tools without its binary files: a.png', 'Installed "Kit" to 1 tool without its binary files: a.png', 'Installed "Kit" to 2 tools without its binary files: a.png'], ['已将「Kit」安装到 0 个工具，未包含二进制文件：a.png', '已将「Kit」安装到 1 个工具，未包含二进制文件：a.png', '已将「Kit」安装到 2 个工具，未包含二进制文件：a.png']],
  ['skillDetail.toolCount', {}, ['0 tools', '1 tool', '2 tools'], ['0 个工具', '1 个工具', '2 个工具']],
  ['skillDetail.fileCount', {}, ['0 files', '1 file', '2 files'], ['0 个文件', '1 个文件', '2 个文件']],
  ['skillDetail.starsCount', {}, ['0 stars', '1 star', '2 stars'], ['0 个星标', '1 个星标', '2 个星标']],
  ['kolDetail.skillsTotal', {}, ['0 skills total', '1 skill total', '2 skills total'], ['共 0 个技能', '共 1 个技能', '共 2 个技能']],
  ['kolDetail.followersCount', {}, ['0 followers', '1 follower', '2 followers'], ['0 位关注者', '1 位关注者', '2 位关注者']],
  ['discover.kolCount', {}, ['Showing 0 KOLs', 'Showing 1 KOL', 'Showing 2 KOLs'], ['显示 0 位 KOL', '显示 1 位 KOL', '显示 2 位 KOL']],
  ['batch.installCount', {}, ['Install 0 Skills', 'Install 1 Skill', 'Install 2 Skills'], ['安装 0 个技能', '安装 1 个技能', '安装 2 个技能']],
  ['batch.installSuccess', {}, ['Installed 0 skills successfully', 'Installed 1 skill successfully', 'Installed 2 skills successfully'], ['成功安装 0 个技能', '成功安装 1 个技能', '成功安装 2 个技能']],
  ['sync.conflictsDetected', {}, ['0 conflicts detected', '1 conflict detected', '2 conflicts detected'], ['检测到 0 个冲突', '检测到 1 个冲突', '检测到 2 个冲突']],
  ['sync.folderClashes', {}, ['0 folder clashes: only the first skill of each is copied', '1 folder clash: only the first skill of each is copied', '2 folder clashes: only the first skill of each is copied'], ['0 个文件夹冲突：每组只复制第一个技能', '1 个文件夹冲突：每组只复制第一个技能', '2 个文件夹冲突：每组只复制第一个技能']],
  ['sync.willOverwrite', {}, ['0 skills will be overwritten', '1 skill will be overwritten', '2 skills will be overwritten'], ['0 个技能将被覆盖', '1 个技能将被覆盖', '2 个技能将被覆盖']],
  ['sync.skillCount', {}, ['0 skills', '1 skill', '2 skills'], ['0 个技能', '1 个技能', '2 个技能']],
  ['sync.toolCount', {}, ['0 tools', '1 tool', '2 tools'], ['0 个工具', '1 个工具', '2 个工具']],
  ['sync.skillsLabel', {}, ['0 Skills', '1 Skill', '2 Skills'], ['0 个技能', '1 个技能', '2 个技能']],
  ['sync.toolsLabel', {}, ['0 Tools', '1 Tool', '2 Tools'], ['0 个工具', '1 个工具', '2 个工具']],
  ['toolSelector.skillCount', {}, ['(0 skills)', '(1 skill)', '(2 skills)'], ['（0 个技能）', '（1 个技能）', '（2 个技能）']],
  ['skillCard.views', {}, ['0 views', '1 view', '2 views'], ['0 次浏览', '1 次浏览', '2 次浏览']],
  ['skillCard.installs', {}, ['0 installs', '1 install', '2 installs'], ['0 次安装', '1 次安装', '2 次安装']],
  ['installed.itemCount', {}, ['0 items', '1 item', '2 items'], ['0 项', '1 项', '2 项']],
]

describe.each(TABLE)('%s', (key, values, english, chinese) => {
  it.each([
    ['en', english],
    ['zh', chinese],
  ])('in %s reads the count 0, 1 and 2', async (lang, expected) => {
    await i18n.changeLanguage(lang)
    expect([0, 1, 2].map((count) => i18n.t(key, { ...values, count }))).toEqual(expected)
  })
})

// Texts with a second count take it as a phrase with its own plural form.
it.each([
  ['en', 1, 1, 'Synced 1 skill to 1 tool', 'Sync 1 Skill to 1 Tool', 'Synced 1 skill, 2 failed', 'Installed 1 skill from "Kit", 2 failed'],
  ['en', 2, 2, 'Synced 2 skills to 2 tools', 'Sync 2 Skills to 2 Tools', 'Synced 2 skills, 2 failed', 'Installed 2 skills from "Kit", 2 failed'],
  ['zh', 1, 2, '成功同步 1 个技能到 2 个工具', '同步 1 个技能到 2 个工具', '同步了 1 个技能，2 个失败', '已从「Kit」安装 1 个技能，2 个失败'],
])('in %s with %i skills and %i tools', async (lang, skills, tools, success, button, partial, collection) => {
  await i18n.changeLanguage(lang)
  const t = i18n.t
  expect(t('sync.syncSuccess', { count: skills, tools: t('sync.toolCount', { count: tools }) })).toBe(success)
  expect(t('sync.syncButton', { skills: t('sync.skillsLabel', { count: skills }), tools: t('sync.toolsLabel', { count: tools }) })).toBe(button)
  expect(t('sync.syncPartial', { synced: t('sync.skillCount', { count: skills }), failed: 2 })).toBe(partial)
  expect(t('collections.installedPartial', { installed: t('collections.skills', { count: skills }), failed: 2, name: 'Kit' })).toBe(collection)
})

it.each([
  ['en', 1, 1, '1 file in 1 folder'],
  ['en', 2, 3, '2 files in 3 folders'],
  ['zh', 2, 1, '1 个文件夹中共 2 个文件'],
])('in %s %i files in %i folders', async (lang, files, folders, text) => {
  await i18n.changeLanguage(lang)
  const t = i18n.t
  expect(t('skillsExplorer.filesInFolders', { files: t('explorer.files', { count: files }), folders: t('explorer.folders', { count: folders }) })).toBe(text)
})
