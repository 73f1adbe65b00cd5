// One check over every text file of the application, whoever wrote it: the core's, and those of
// each browsing and workspace feature. Files are found on disk, so a new group is covered at once.
import fs from 'node:fs'
import path from 'node:path'

const root = path.resolve(__dirname, '../..')
const LANGS = ['en', 'zh'] as const

function localeFiles(): string[] {
  const found: string[] = []
  const walk = (dir: string) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      if (entry.name === 'node_modules' || entry.name === 'dist' || entry.name.startsWith('.')) continue
      const full = path.join(dir, entry.name)
      if (entry.isDirectory()) walk(full)
      else if (/\/locales\/[^/]+\/[^/]+\.json$/.test(full)) found.push(full)
    }
  }
  for (const top of ['core', 'browse', 'workspace']) if (fs.existsSync(path.join(root, top))) walk(path.join(root, top))
  return found.sort()
}

type Tree = { [key: string]: string | Tree }

// "group" or "group.part" file name -> flat keys of the group, per language.
function flatten(tree: Tree, prefix: string, into: Map<string, string>, where: string) {
  for (const [k, v] of Object.entries(tree)) {
    const key = `${prefix}.${k}`
    if (typeof v === 'string') into.set(key, v)
    else if (v && typeof v === 'object') flatten(v, key, into, where)
    else throw new Error(`${where}: ${key} is neither a text nor a group`)
  }
}

const files = localeFiles()
const texts: Record<string, Map<string, string>> = { en: new Map(), zh: new Map() }
const langsSeen = new Set<string>()
for (const file of files) {
  const [, lang, name] = /\/locales\/([^/]+)\/([^/]+)\.json$/.exec(file)!
  langsSeen.add(lang)
  const group = name.split('.')[0]
  texts[lang] ??= new Map()
  flatten(JSON.parse(fs.readFileSync(file, 'utf8')) as Tree, group, texts[lang], path.relative(root, file))
}

// i18next plural forms stand for one key.
const base = (key: string) => key.replace(/_(zero|one|two|few|many|other)$/, '')
const placeholders = (text: string) => new Set([...text.matchAll(/\{\{\s*([^}\s,]+)[^}]*\}\}/g)].map((m) => m[1]))

describe('every text group of the application', () => {
  it('is found on disk in both languages and nowhere else', () => {
    expect(files.length).toBeGreaterThan(0)
    expect([...langsSeen].sort()).toEqual([...LANGS])
    expect(files.some((f) => f.includes('/workspace/'))).toBe(true)
  })

  it('English and Chinese hold the same keys', () => {
    const keys = (lang: string) => new Set([...texts[lang].keys()].map(base))
    const en = keys('en')
    const zh = keys('zh')
    expect([...en].filter((k) => !zh.has(k)), 'missing in Chinese').toEqual([])
    expect([...zh].filter((k) => !en.has(k)), 'missing in English').toEqual([])
  })

  it('every placeholder of a text appears in its translation', () => {
    const byBase = (lang: string) => {
      const out = new Map<string, Set<string>>()
      for (const [k, v] of texts[lang]) {
        const set = out.get(base(k)) ?? new Set<string>()
        for (const p of placeholders(v)) set.add(p)
        out.set(base(k), set)
      }
      return out
    }
    const en = byBase('en')
    const zh = byBase('zh')
    const mismatched: string[] = []
    for (const [key, names] of en) {
      const other = zh.get(key)
      if (!other) continue
      // Plural forms count together: "{{count}}" in any form of a key is enough.
      for (const n of names) if (!other.has(n)) mismatched.push(`${key}: {{${n}}} missing in Chinese`)
      for (const n of other) if (!names.has(n)) mismatched.push(`${key}: {{${n}}} missing in English`)
    }
    expect(mismatched).toEqual([])
  })

  it('English counts say "1 file" and "2 files", never "file(s)"', () => {
    const marked = [...texts.en].filter(([, text]) => /\w\((s|es)\)/i.test(text)).map(([key]) => key)
    expect(marked).toEqual([])
  })

  it('an English plural has its one and other forms, and Chinese answers every count', () => {
    const wrong: string[] = []
    for (const key of texts.en.keys()) {
      const plural = /^(.*)_(one|other)$/.exec(key)
      if (!plural) continue
      const stem = plural[1]
      if (!texts.en.has(`${stem}_one`) || !texts.en.has(`${stem}_other`)) wrong.push(`en: ${stem}`)
      // i18next reads Chinese counts from "_other", falling back to the plain key.
      if (!texts.zh.has(`${stem}_other`) && !texts.zh.has(stem)) wrong.push(`zh: ${stem}`)
    }
    expect([...new Set(wrong)]).toEqual([])
  })

  it('no key uses the old _plural suffix', () => {
    const old = LANGS.flatMap((lang) => [...texts[lang].keys()].filter((k) => /_plural$/.test(k)).map((k) => `${lang}: ${k}`))
    expect(old).toEqual([])
  })
})
