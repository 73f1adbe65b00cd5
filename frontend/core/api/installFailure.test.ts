import i18n from '../i18n'
import { InstallProblem, installFailureReason, withFailureReason } from './installFailure'

afterEach(() => i18n.changeLanguage('en'))

const stalled = new InstallProblem('GitHub sent nothing for 30 s', 'stalled', { count: 30 })

describe('the reason an install failed', () => {
  it.each([
    ['a bound of ours, in English', 'en', stalled, 'GitHub sent nothing for 30 seconds'],
    ['a bound of ours, in Chinese', 'zh', stalled, 'GitHub 已 30 秒没有传来任何数据'],
    ["the back end's text, as it is", 'zh', 'Failed to write file SKILL.md: Permission denied', 'Failed to write file SKILL.md: Permission denied'],
    ['a command text kept as the cause', 'en', new Error('GitHub fetch failed', { cause: 'Unknown tool: nope' }), 'Unknown tool: nope'],
    ['outside text on one line', 'en', 'Failed to write file\r\nevil.md:\u2028\tNo space left', 'Failed to write file evil.md: No space left'],
    [
      'outside text without marks that reorder or hide it',
      'en',
      'Failed to write file \u202egpj.exe\u202c \u2067x\u2069\u200b.md\u200f:\u200e \u202a\u202b\u202d\u2066\u2068\u200c\u200dNo space left',
      'Failed to write file gpj.exe x.md: No space left',
    ],
    [
      'outside text without terminal escapes, invisible marks or tag characters',
      'en',
      '\u001b[1;31mFailed\u001b[0m to\u2060 write\u00ad file\u180e \u{e0065}\u{e0076}x.md\u001b]0;title\u0007: full',
      'Failed to write file x.md: full',
    ],
    ['a back end refusal, in English', 'en', 'SKILL.md is required', 'SKILL.md is required'],
    ['a back end refusal, in Chinese', 'zh', 'SKILL.md is required', '必须包含 SKILL.md'],
    ['a back end refusal kept as the cause, in Chinese', 'zh', new Error('install failed', { cause: 'SKILL.md is required' }), '必须包含 SKILL.md'],
    ['a longer text naming it, as it is', 'zh', 'Failed: SKILL.md is required', 'Failed: SKILL.md is required'],
    ['an error that says nothing to act on', 'en', new TypeError('Load failed'), null],
    ['an empty text', 'en', ' \n ', null],
    ['no error object at all', 'en', undefined, null],
  ])('%s', async (_name, language, error, expected) => {
    await i18n.changeLanguage(language)
    expect(installFailureReason(error)).toBe(expected)
  })

  it('cuts a long outside text to 200 characters', () => {
    const reason = installFailureReason(`Failed to write file ${'名'.repeat(500)}`)!
    expect([...reason]).toHaveLength(201)
    expect(reason.endsWith('名…')).toBe(true)
  })

  it("follows the page's own words, which stay first", async () => {
    expect(withFailureReason('Installation failed. Please try again.', stalled)).toBe('Installation failed. Please try again. (GitHub sent nothing for 30 seconds)')
    expect(withFailureReason('Failed to install skill', new Error('x'))).toBe('Failed to install skill')
    await i18n.changeLanguage('zh')
    expect(withFailureReason('安装失败，请重试。', 'Unknown tool: x')).toBe('安装失败，请重试。（Unknown tool: x）')
  })
})
