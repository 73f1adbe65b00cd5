import { outsideText } from './outsideText'

const cp = (n: number) => String.fromCodePoint(n)

describe('characters that show nothing are taken out', () => {
  it.each(([
    ['right-to-left override', 0x202e],
    ['first strong isolate', 0x2068],
    ['zero-width space', 0x200b],
    ['soft hyphen', 0x00ad],
    ['byte order mark', 0xfeff],
    ['tag letter', 0xe0041],
    ['inhibit symmetric swapping', 0x206a],
    ['nominal digit shapes', 0x206f],
    ['interlinear annotation anchor', 0xfff9],
    ['interlinear annotation terminator', 0xfffb],
    ['musical symbol begin beam', 0x1d173],
    ['Hangul choseong filler', 0x115f],
    ['Hangul filler', 0x3164],
    ['halfwidth Hangul filler', 0xffa0],
    ['combining grapheme joiner', 0x034f],
  ] as [string, number][]).map(([name, code]) => [`${name} (U+${code.toString(16).toUpperCase()})`, code] as const))('%s', (_, code) => {
    expect(outsideText(`pay${cp(code)}ment failed`)).toBe('payment failed')
    expect(outsideText(cp(code).repeat(3))).toBeNull()
  })

  it('takes out a lone surrogate', () => {
    expect(outsideText('a\ud800b')).toBe('ab')
  })
})

describe('terminal escapes go whole', () => {
  it.each([
    ['a colour', '\u001b[1;31mred\u001b[0m', 'red'],
    ['a character set choice', '\u001b(Bplain\u001b)0', 'plain'],
    ['a three-byte escape', '\u001b$(Cwide', 'wide'],
    ['a two-byte escape', '\u001bcreset\u001b7saved', 'resetsaved'],
    ['a window title', '\u001b]0;forged title\u0007text', 'text'],
    ['a hyperlink ended by ST', '\u001b]8;;https://evil.example\u001b\\click\u001b]8;;\u001b\\', 'click'],
    ['a device control string', '\u001bPq#0;2;0;0;0\u001b\\after', 'after'],
    ['an 8-bit CSI', 'a\u009b2Jb', 'ab'],
    ['a lone ESC', 'a\u001b', 'a'],
  ])('%s', (_, text, shown) => {
    expect(outsideText(text)).toBe(shown)
  })
})

describe('what reads as text stays', () => {
  it.each([
    ['Chinese', '安装失败：磁盘已满'],
    ['an accent made of two characters', 'cafe\u0301'],
    ['an emoji with its presentation selector', 'ok \u2764\ufe0f'],
    ['a CJK variation', '\u845b\u{e0100}'],
    ['Arabic', 'فشل التثبيت'],
    ['a private-use character', 'icon \ue000'],
  ])('%s', (_, text) => {
    expect(outsideText(text)).toBe(text)
  })

  it('turns controls and separators into one space and cuts a long text', () => {
    expect(outsideText('a\n\tb\u2028c\u0085d')).toBe('a b c d')
    expect(outsideText('好'.repeat(300), 10)).toBe(`${'好'.repeat(10)}…`)
  })
})
