import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react'
import type { Components } from 'react-markdown'
import type { Root as HastRoot } from 'hast'
import { useTranslation } from 'react-i18next'
import { MARKDOWN_MAX_DEPTH, treeDepth } from './markdown/limits'
import { appendCodePart, type CodePart } from './markdown/codeParts'
import type { ParseOutcome } from './markdown/parse'
import { markdownRunner } from './markdown/runner'
import { safeUrl } from './markdown/safeUrl'
import { SlicedTree } from './markdown/SlicedTree'
import { warmPreviews } from './markdown/warmup'
import './markdown/code.css'
import { cn } from '../lib/utils'
import { ErrorBoundary } from './ErrorBoundary'
import { isMarkdownFile, languageForFile } from './fileLanguage'

export { isMarkdownFile, languageForFile }

// A page that shows previews readies them as it loads, when the app has not done so while idle.
if (typeof window !== 'undefined') setTimeout(warmPreviews, 0)

export interface FilePreviewProps {
  filename: string
  content?: string
}

// Markdown from outside: raw HTML is shown as text, never rendered, and only web and mail links
// survive (the worker applies this to every address in the tree).
export { safeUrl }

// The name of a code block that scrolls sideways by itself, and so takes the focus for the keys
// to scroll it; given once per text, not asked of the translations per block.
const CodeBlockName = createContext<(language?: string) => string>(() => '')

export function useCodeBlockName(language?: string): string {
  return useContext(CodeBlockName)(language)
}

const languageOf = (className: string | undefined) => /language-([\w-]+)/.exec(className ?? '')?.[1]

type CodeProps = { className?: string; children: ReactNode }

function ScrollingCode({ className, children }: CodeProps) {
  const name = useCodeBlockName(languageOf(className))
  return (
    <div className="vt-code-block" tabIndex={0} role="region" aria-label={name}>
      <code className={className}>{children}</code>
    </div>
  )
}

// In a file preview the box scrolls its blocks, so they take no focus of their own.
function BoxedCode({ className, children }: CodeProps) {
  return (
    <div className="vt-code-block">
      <code className={className}>{children}</code>
    </div>
  )
}

// The worker has highlighted a block already (or left it plain past its budget).
const codeComponent =
  (Block: (props: CodeProps) => ReactNode): Components['code'] =>
  ({ className, children }) =>
    languageOf(className) ? (
      <Block className={className}>{children as ReactNode}</Block>
    ) : (
      <code className="px-1.5 py-0.5 bg-secondary rounded text-sm font-mono">{children as ReactNode}</code>
    )

const markdownComponents: Components = {
  code: codeComponent(ScrollingCode),
  h1: ({ children }) => <h1 className="text-xl font-bold mt-4 mb-2 text-foreground">{children}</h1>,
  h2: ({ children }) => <h2 className="text-lg font-bold mt-3 mb-2 text-foreground">{children}</h2>,
  h3: ({ children }) => <h3 className="text-base font-bold mt-2 mb-1 text-foreground">{children}</h3>,
  p: ({ children }) => <p className="mb-2 text-foreground leading-relaxed">{children}</p>,
  ul: ({ children }) => <ul className="list-disc list-inside mb-2 text-foreground">{children}</ul>,
  ol: ({ children }) => <ol className="list-decimal list-inside mb-2 text-foreground">{children}</ol>,
  li: ({ children }) => <li className="mb-1">{children}</li>,
  blockquote: ({ children }) => (
    <blockquote className="border-l-4 border-border pl-4 italic text-muted-foreground my-2">{children}</blockquote>
  ),
  a: ({ href, children }) => (
    <a href={href} className="text-blue-700 underline dark:text-blue-400" target="_blank" rel="noopener noreferrer">
      {children}
    </a>
  ),
  hr: () => <hr className="border-border my-4" />,
  table: ({ children }) => (
    <div className="my-2 overflow-x-auto">
      <table className="border-collapse text-sm text-foreground">{children}</table>
    </div>
  ),
  th: ({ children, style, scope }) => (
    <th style={style} scope={scope} className={cn('border border-border px-2 py-1 font-semibold', scope === 'row' && 'text-left')}>
      {children}
    </th>
  ),
  td: ({ children, style }) => <td style={style} className="border border-border px-2 py-1">{children}</td>,
}

// Past these the text is shown plain at once: the estimates below are cheap and catch the common
// hostile shapes before any parse; whatever they miss, the worker's time budget catches.
export const MARKDOWN_MAX_CHARS = 100_000
export { MARKDOWN_MAX_DEPTH }

const isDigit = (c: number) => c >= 48 && c <= 57
const isBlank = (c: number) => c === 32 || c === 9

// The deepest run of block containers ("> > - 1. ") that opens any line, without parsing.
// Indentation before the last list marker nests too, one level per two columns.
export function blockNesting(text: string): number {
  let deepest = 0
  let i = 0
  const n = text.length
  while (i < n) {
    let depth = 0
    let indent = 0
    let listIndent = 0
    for (;;) {
      indent = 0
      while (i < n && isBlank(text.charCodeAt(i))) {
        indent += text.charCodeAt(i) === 9 ? 4 : 1
        i++
      }
      const c = text.charCodeAt(i)
      if (c === 62 /* > */) {
        depth++
        i++
        continue
      }
      const next = text.charCodeAt(i + 1)
      if ((c === 45 || c === 42 || c === 43) /* - * + */ && isBlank(next)) {
        depth++
        listIndent = indent
        i++
        continue
      }
      if (isDigit(c)) {
        let j = i
        while (j < n && j - i < 10 && isDigit(text.charCodeAt(j))) j++
        const mark = text.charCodeAt(j)
        if (j - i < 10 && (mark === 46 || mark === 41) /* . ) */ && isBlank(text.charCodeAt(j + 1))) {
          depth++
          listIndent = indent
          i = j + 1
          continue
        }
      }
      break
    }
    depth += Math.floor(listIndent / 2)
    if (depth > deepest) deepest = depth
    const end = text.indexOf('\n', i)
    if (end < 0) break
    i = end + 1
  }
  return deepest
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/
// A regular expression per marker costs tens of milliseconds on a long line of them.
const isSpace = (c: number) => (c < 128 ? c === 32 || (c >= 9 && c <= 13) : /\s/.test(String.fromCharCode(c)))

// The most emphasis, strikethrough and link brackets left open at once within a paragraph,
// outside code. Nested emphasis costs the parser far more than its length suggests.
export function inlineNesting(text: string): number {
  let deepest = 0
  let open = 0
  let fence = ''
  for (const line of text.split('\n')) {
    const marker = FENCE.exec(line)?.[1]
    if (fence) {
      if (marker && marker[0] === fence[0] && marker.length >= fence.length) fence = ''
      continue
    }
    if (marker) {
      fence = marker
      continue
    }
    if (line.trim() === '') {
      open = 0
      continue
    }
    for (let i = 0; i < line.length; ) {
      const c = line[i]
      if (c === '\\') {
        i += 2
      } else if (c === '`') {
        let j = i
        while (line[j] === '`') j++
        const close = line.indexOf(line.slice(i, j), j)
        i = close < 0 ? j : close + (j - i)
      } else if (c === '*' || c === '_' || c === '~') {
        let j = i
        while (line[j] === c) j++
        const closes = i > 0 && !isSpace(line.charCodeAt(i - 1))
        const opens = j < line.length && !isSpace(line.charCodeAt(j))
        if (closes && open > 0) open--
        else if (opens) open++
        i = j
      } else {
        if (c === '[') open++
        else if (c === ']' && open > 0) open--
        i++
      }
      if (open > deepest) deepest = open
    }
  }
  return deepest
}

export function markdownTooComplex(text: string): boolean {
  return text.length > MARKDOWN_MAX_CHARS || blockNesting(text) > MARKDOWN_MAX_DEPTH || inlineNesting(text) > MARKDOWN_MAX_DEPTH
}

// Laying out a long text at once blocks the page for as long as a slow parse would (about half a
// second for 30,000 lines): it is drawn in pieces, and only the pieces in view are laid out.
const PLAIN_PIECE = 4096

export function plainPieces(text: string): string[] {
  const pieces: string[] = []
  let start = 0
  while (text.length - start > PLAIN_PIECE) {
    const newline = text.lastIndexOf('\n', start + PLAIN_PIECE)
    const end = newline > start ? newline + 1 : start + PLAIN_PIECE
    pieces.push(text.slice(start, end))
    start = end
  }
  pieces.push(text.slice(start))
  return pieces
}

function pieceHeight(piece: string): number {
  let rows = 0
  for (const line of piece.split('\n')) rows += Math.max(1, Math.ceil(line.length / 100))
  return rows * 20
}

/** Text that is not shown formatted, as it stands; with a note when formatting failed. */
export function PlainMarkdown({ text, note, code }: { text: string; note?: boolean; code?: boolean }) {
  const { t } = useTranslation()
  const pieces = useMemo(() => plainPieces(text), [text])
  return (
    <div data-testid="markdown-plain">
      {note && <p className={cn('mb-2 text-xs', code ? 'text-[#abb2bf]' : 'text-muted-foreground')}>{t('fault.markdown')}</p>}
      <div data-testid="markdown-plain-text" className={code ? undefined : 'font-mono text-sm text-foreground'}>
        {pieces.map((piece, i) => (
          <pre
            key={i}
            className="m-0 whitespace-pre-wrap break-words"
            style={pieces.length > 1 ? { contentVisibility: 'auto', containIntrinsicSize: `auto ${pieceHeight(piece)}px` } : undefined}
          >
            {piece}
          </pre>
        ))}
      </div>
    </div>
  )
}

export interface SafeMarkdownProps {
  children: string
  className?: string
  components?: Components
  /** GitHub's extensions (on unless a view is plain CommonMark by design). */
  gfm?: boolean
}

// Each preview's parses go to the shared worker under this key; the result stays in state.
function useParsed(text: string, gfm: boolean, skip: boolean, language?: string) {
  const [view] = useState(() => ({}))
  const [parsed, setParsed] = useState<{ text: string; gfm: boolean; outcome: ParseOutcome }>()
  useEffect(() => {
    const runner = markdownRunner()
    if (skip) runner.cancel(view)
    else runner.request(view, text, gfm, (parsedText, outcome) => setParsed({ text: parsedText, gfm, outcome }), language)
  }, [view, text, gfm, skip, language])
  useEffect(() => () => markdownRunner().cancel(view), [view])
  return parsed
}

function MarkdownTree({ tree, components, onShown }: { tree: HastRoot; components: Components; onShown: (tree: HastRoot, all: boolean) => void }) {
  // The worker caps the depth already; the tree is measured again here since the page's
  // conversion is recursive and must never meet a deep one.
  if (treeDepth(tree) > MARKDOWN_MAX_DEPTH * 2 + 8) throw new Error('Markdown tree too deep')
  return <SlicedTree tree={tree} components={components} onShown={onShown} />
}

// A tree shown a slice at a time is busy until its last slice is in.
function useShownAll(tree: HastRoot | undefined) {
  const [shown, setShown] = useState<{ tree: HastRoot; all: boolean }>()
  const onShown = useCallback((t: HastRoot, all: boolean) => setShown({ tree: t, all }), [])
  return [shown !== undefined && shown.tree === tree && shown.all, onShown] as const
}

/**
 * Renders Markdown from the catalog, other users or the server (GitHub-flavoured: tables, task
 * lists, strikethrough, bare links): no raw HTML, only safe links, and never a fault past itself.
 * The text is parsed in a worker, so the preview appears once the worker answers; while a newer
 * text is parsed the last one stays.
 */
export function SafeMarkdown({ children, className, components, gfm = true }: SafeMarkdownProps) {
  const { t } = useTranslation()
  const codeBlockName = useCallback((language?: string) => (language ? t('common.codeBlockIn', { language }) : t('common.codeBlock')), [t])
  const merged = useMemo(() => (components ? { ...markdownComponents, ...components } : markdownComponents), [components])
  const plain = useMemo(() => markdownTooComplex(children), [children])
  const parsed = useParsed(children, gfm, plain)
  const current = parsed !== undefined && parsed.text === children && parsed.gfm === gfm
  // An earlier text's tree stays while this one is parsed (a streamed answer grows); its plain
  // text does not.
  const shown = current || parsed?.outcome.kind === 'tree' ? parsed : undefined
  const [all, onShown] = useShownAll(shown?.outcome.kind === 'tree' ? shown.outcome.tree : undefined)
  let body: ReactNode
  if (plain) body = <PlainMarkdown text={children} note />
  else if (!shown) body = <div data-testid="markdown-pending" aria-busy="true" className="min-h-[1.5rem]" />
  else if (shown.outcome.kind === 'tree') {
    const tree = shown.outcome.tree
    body = (
      <div data-testid="markdown" aria-busy={!current || !all} className="vt-markdown contents">
        <ErrorBoundary name="markdown" resetKey={tree} fallback={() => <PlainMarkdown text={shown.text} note />}>
          <MarkdownTree tree={tree} components={merged} onShown={onShown} />
        </ErrorBoundary>
      </div>
    )
  } else body = <PlainMarkdown text={shown.text} note={shown.outcome.kind === 'fault'} />
  return <CodeBlockName.Provider value={codeBlockName}>{className ? <div className={className}>{body}</div> : body}</CodeBlockName.Provider>
}

export function FilePreview({ filename, content }: FilePreviewProps) {
  const language = useMemo(() => languageForFile(filename), [filename])
  const markdown = useMemo(() => isMarkdownFile(filename), [filename])
  const { t } = useTranslation()

  if (!content) {
    return <div className="py-8 text-center text-sm text-muted-foreground">{t('common.noContent')}</div>
  }
  // The box scrolls, so it takes the focus for the keys to scroll it, named by its file.
  // The file is the skill author's document, in whatever language it was written.
  if (markdown) {
    return (
      <div translate="no" tabIndex={0} role="region" aria-label={filename} className="vt-preview max-h-[50vh] overflow-auto border border-border p-4">
        <SafeMarkdown components={boxedComponents}>{content}</SafeMarkdown>
      </div>
    )
  }
  return (
    <div tabIndex={0} role="region" aria-label={filename} className="vt-preview vt-code-area max-h-[50vh] overflow-auto border border-border">
      <CodeFile text={content} language={language} />
    </div>
  )
}

const boxedComponents: Components = { code: codeComponent(BoxedCode) }

// HTML of a file's lines put into the page per frame: a long file is drawn over a few frames, the
// lines not drawn yet keeping their room below.
export const CODE_FRAME_CHARS = 8_000

/** A file's numbered lines, coloured in the worker, drawn a few parts per frame. */
function CodeLines({ parts, lines, language }: { parts: CodePart[]; lines: number; language: string }) {
  const code = useRef<HTMLElement>(null)
  const rest = useRef<HTMLDivElement>(null)
  const [all, setAll] = useState(false)
  useLayoutEffect(() => {
    const into = code.current!
    const room = rest.current!
    into.textContent = ''
    setAll(false)
    let next = 0
    let left = lines
    let frame = 0
    const draw = () => {
      for (let used = 0; next < parts.length && (used === 0 || used + parts[next].html.length <= CODE_FRAME_CHARS); next++) {
        const part = parts[next]
        appendCodePart(into, part)
        used += part.html.length + (part.rest?.length ?? 0)
        left -= part.lines
      }
      room.style.height = `${left * 1.5}em`
      if (next < parts.length) frame = requestAnimationFrame(draw)
      else setAll(true)
    }
    draw()
    return () => cancelAnimationFrame(frame)
  }, [parts, lines])
  return (
    <div data-testid="code-file" aria-busy={!all} className="vt-code-block vt-code-lines">
      <code ref={code} className={`language-${language}`} />
      <div ref={rest} aria-hidden="true" />
    </div>
  )
}

/** A file shown as code: numbered lines, highlighted in the worker; plain past the size bound. */
function CodeFile({ text, language }: { text: string; language: string }) {
  const parsed = useParsed(text, false, false, language)
  if (parsed?.text !== text) return <div data-testid="code-pending" aria-busy="true" className="vt-code-block min-h-[3rem]" />
  if (parsed.outcome.kind !== 'code') {
    return (
      <div className="vt-code-block">
        <PlainMarkdown text={text} note code />
      </div>
    )
  }
  return <CodeLines parts={parsed.outcome.parts} lines={parsed.outcome.lines} language={language} />
}

export default FilePreview
