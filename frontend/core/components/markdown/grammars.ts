// Prism grammars, loaded as texts name them: the core and a handful load in a few milliseconds,
// where all of them take hundreds before the first preview could answer.
import { refractor, type Syntax } from 'refractor/core'

const modules = import.meta.glob<Syntax>('../../../node_modules/refractor/lang/*.js', { import: 'default' })
const loaders = new Map(Object.entries(modules).map(([file, load]) => [file.slice(file.lastIndexOf('/') + 1, -'.js'.length), load]))

// The aliases each grammar registers, by the file that registers them (a test holds this to the package).
export const GRAMMAR_ALIASES: Record<string, string> = {
  g4: 'antlr4', ino: 'arduino', 'arm-asm': 'armasm', art: 'arturo', adoc: 'asciidoc', avs: 'avisynth', avdl: 'avro-idl',
  gawk: 'awk', sh: 'bash', shell: 'bash', shortcode: 'bbcode', rbnf: 'bnf', oscript: 'bsl', cfc: 'cfscript', 'cilk-c': 'cilkc',
  cilk: 'cilkcpp', 'cilk-cpp': 'cilkcpp', coffee: 'coffeescript', conc: 'concurnas', cs: 'csharp', dotnet: 'csharp',
  razor: 'cshtml', jinja2: 'django', 'dns-zone': 'dns-zone-file', dockerfile: 'docker', gv: 'dot', eta: 'ejs',
  xls: 'excel-formula', xlsx: 'excel-formula', po: 'gettext', gamemakerlanguage: 'gml', gni: 'gn', 'go-mod': 'go-module',
  hbs: 'handlebars', mustache: 'handlebars', hs: 'haskell', idr: 'idris', gitignore: 'ignore', hgignore: 'ignore',
  npmignore: 'ignore', js: 'javascript', webmanifest: 'json', kt: 'kotlin', kts: 'kotlin', kum: 'kumir', context: 'latex',
  tex: 'latex', ly: 'lilypond', ld: 'linker-script', elisp: 'lisp', emacs: 'lisp', 'emacs-lisp': 'lisp', md: 'markdown',
  atom: 'markup', html: 'markup', mathml: 'markup', rss: 'markup', ssml: 'markup', svg: 'markup', xml: 'markup',
  moon: 'moonscript', n4jsd: 'n4js', nani: 'naniscript', objc: 'objectivec', qasm: 'openqasm', objectpascal: 'pascal',
  px: 'pcaxis', pcode: 'peoplecode', plantuml: 'plant-uml', mscript: 'powerquery', pq: 'powerquery', pbfasm: 'purebasic',
  purs: 'purescript', py: 'python', qs: 'qsharp', rkt: 'racket', rpy: 'renpy', res: 'rescript', robot: 'robotframework',
  rb: 'ruby', 'sh-session': 'shell-session', shellsession: 'shell-session', smlnj: 'sml', sol: 'solidity',
  sln: 'solution-file', rq: 'sparql', sclang: 'supercollider', t4: 't4-cs', trickle: 'tremor', troy: 'tremor', trig: 'turtle',
  ts: 'typescript', tsconfig: 'typoscript', uc: 'unrealscript', uscript: 'unrealscript', url: 'uri', vb: 'visual-basic',
  vba: 'visual-basic', webidl: 'web-idl', mathematica: 'wolfram', nb: 'wolfram', wl: 'wolfram', xeoracube: 'xeora', yml: 'yaml',
}

/** The grammar file that defines a language name or alias; undefined when none does. */
export function grammarFile(language: string): string | undefined {
  if (loaders.has(language)) return language
  return Object.hasOwn(GRAMMAR_ALIASES, language) ? GRAMMAR_ALIASES[language] : undefined
}

// These change one another as they register (markup gains its inline styles and scripts), so they
// go first and in this order, as in the package's full set.
const BASE = ['markup', 'css', 'clike', 'regex', 'javascript']
let base: Promise<void> | undefined
const loading = new Map<string, Promise<void>>()

function load(file: string, module: Promise<Syntax> = loaders.get(file)!()): Promise<void> {
  let done = loading.get(file)
  if (!done) {
    done = module.then(
      (syntax) => void refractor.register(syntax),
      (e) => {
        // Shown unhighlighted this time; the next text tries again.
        console.error(`[markdown] the grammar ${file} did not load:`, e)
        loading.delete(file)
      },
    )
    loading.set(file, done)
  }
  return done
}

/**
 * Registers the grammars of `languages` (names or aliases; unknown ones are skipped) and what they
 * need; undefined when all of them are in already, so a text that needs none is answered at once.
 */
export function loadGrammars(languages: Iterable<string | undefined>): Promise<void> | undefined {
  const files = new Set<string>()
  for (const language of languages) {
    if (language === undefined || refractor.registered(language)) continue
    const file = grammarFile(language)
    if (file) files.add(file)
  }
  if (files.size === 0) return undefined
  if (!base) {
    const modules = BASE.map((file) => loaders.get(file)!())
    base = modules.reduce<Promise<void>>((before, module, i) => before.then(() => load(BASE[i], module)), Promise.resolve())
  }
  return base.then(() => Promise.all([...files].map((file) => load(file)))).then(() => undefined)
}
