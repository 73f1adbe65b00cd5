// The Markdown editor with colours from a worker. The editor's own colouring runs on the page's
// thread at every change and cannot be stopped once it runs, so the editor is the build without
// it, and its text area is drawn here over a layer that shows the colours as they arrive: the
// same text in the same box and font, with plain text where a block's colours have not come (or
// took past their budget). The text area itself is never replaced, so focus and caret stay.
import MDEditor, {
  EditorContext,
  handleKeyDown,
  shortcuts,
  TextAreaCommandOrchestrator,
  type MDEditorProps,
} from '@uiw/react-md-editor/nohighlight'
import { memo, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type ChangeEvent, type Ref, type RefObject, type TextareaHTMLAttributes } from 'react'
import { splitBlocks, splitPieces } from './editorBlocks'
import { EditorColours } from './editorColours'
import { tabKey, type TabState } from './editorKeys'
import './editor.css'

// What the layer lays out anew in one frame: pieces it does not show yet, or shows in other
// colours. A pasted long text is drawn over a few frames, the text area showing its own text
// meanwhile, and colours arriving for the whole text are put in a part at a time. Token nodes
// are counted apart from text: a line of punctuation holds a token every character or two, and
// its nodes, not its characters, are what its layout costs. A frame takes pieces up to its
// tokens, one piece at least.
export const FRAME_CHARS = 12_000
export const FRAME_TOKENS = 1_000

interface Budget {
  chars: number
  tokens: number
}
const FRAME_BUDGET: Budget = { chars: FRAME_CHARS, tokens: FRAME_TOKENS }

/** The token nodes in a piece's HTML (its open tags). */
function tokenCount(html: string | undefined): number {
  let n = 0
  if (html !== undefined) for (let at = html.indexOf('<'); at >= 0; at = html.indexOf('<', at + 1)) if (html.charCodeAt(at + 1) !== 47) n++
  return n
}

/** A piece with more tokens than a frame lays out is drawn plain: a long line no piece can cut. */
const drawable = (html: string) => (tokenCount(html) > FRAME_TOKENS ? undefined : html)

// Each piece starts at a line's start, so each is a box of its own lines: a change lays out only its box.
const Piece = memo(function Piece({ text, html }: { text: string; html: string | undefined }) {
  if (html !== undefined) return <div className="vt-editor-block" dangerouslySetInnerHTML={{ __html: html }} />
  return <div className="vt-editor-block">{text}</div>
})

interface Drawn {
  key: string
  text: string
  html: string | undefined
}

interface Frame {
  drawn: Drawn[]
  /** The HTML each piece drawn shows, by key (undefined: plain). */
  shown: Map<string, string | undefined>
  pieces: Map<string, string[]>
  /** Pieces of the text not drawn yet: the layer is hidden and the text area shows the text. */
  missing: boolean
  /** Work left for the next frame. */
  behind: boolean
  /** What is left of this frame's budget. */
  left: Budget
}

/**
 * What the layer draws this frame. A piece is keyed by its text (and which of the same text it
 * is), so it keeps its nodes wherever it moves; it shows the colours that came for its block, or
 * else those it showed before. Pieces new to the layer are drawn first, colours changing on drawn
 * ones after, each within what is left of the frame's budget.
 */
function nextFrame(blocks: string[], colours: EditorColours, before: Frame, left: Budget): Frame {
  const pieces = new Map<string, string[]>()
  const seen = new Map<string, number>()
  const all: (Drawn & { drawn: boolean })[] = []
  for (const block of blocks) {
    let texts = pieces.get(block) ?? before.pieces.get(block)
    if (!texts) texts = splitPieces(block)
    pieces.set(block, texts)
    const html = colours.html(block)
    texts.forEach((text, i) => {
      const n = seen.get(text) ?? 0
      seen.set(text, n + 1)
      const key = `${n}:${text}`
      const drawn = before.shown.has(key)
      const was = before.shown.get(key)
      const coloured = html?.[i]
      all.push({ key, text, drawn, html: coloured === undefined || coloured === was ? was : drawable(coloured) })
    })
  }
  const budget = { ...left }
  const spend = (piece: Drawn) => {
    const tokens = tokenCount(piece.html)
    if (budget.chars <= 0 || (tokens > budget.tokens && budget.tokens < FRAME_TOKENS)) return false
    budget.chars -= piece.text.length
    budget.tokens -= tokens
    return true
  }
  let missing = false
  let behind = false
  const shown = new Map<string, string | undefined>()
  for (const piece of all) {
    if (piece.drawn) continue
    if (spend(piece)) shown.set(piece.key, piece.html)
    else missing = true
  }
  for (const piece of all) {
    if (!piece.drawn) continue
    const was = before.shown.get(piece.key)
    if (piece.html !== was && !spend(piece)) {
      piece.html = was
      behind = true
    }
    shown.set(piece.key, piece.html)
  }
  const drawn = all.filter((p) => shown.has(p.key)).map(({ key, text }) => ({ key, text, html: shown.get(key) }))
  return { drawn, shown, pieces, missing, behind: behind || missing, left: budget }
}

/** Puts the layer where the text area shows its text: its lines as wide, scrolled as far. */
function followArea(pre: HTMLElement, textarea: HTMLTextAreaElement) {
  const { paddingLeft, paddingRight } = getComputedStyle(textarea)
  const width = `${textarea.clientWidth - parseFloat(paddingLeft) - parseFloat(paddingRight)}px`
  if (pre.style.width !== width) pre.style.width = width
  pre.style.transform = `translate(${-textarea.scrollLeft}px, ${-textarea.scrollTop}px)`
}

const NO_FRAME: Frame = { drawn: [], shown: new Map(), pieces: new Map(), missing: false, behind: false, left: FRAME_BUDGET }

/** The text's colours, drawn under the text area; pieces keep their nodes while their text stays. */
function ColourLayer({ text, layer }: { text: string; layer: RefObject<HTMLPreElement | null> }) {
  const [, redraw] = useState(0)
  const [colours] = useState(() => {
    let frame = 0
    return new EditorColours(() => {
      // Colours arriving together are drawn together, once a frame.
      frame ||= requestAnimationFrame(() => {
        frame = 0
        redraw((n) => n + 1)
      })
    })
  })
  useEffect(() => () => colours.dispose(), [colours])
  const blocks = useMemo(() => splitBlocks(text), [text])
  useEffect(() => colours.show(blocks), [colours, blocks])
  const last = useRef(NO_FRAME)
  // Renders in one frame (the editor renders again as its owner takes the new text) share its budget.
  const budget = useRef({ left: FRAME_BUDGET, frame: 0 })
  const frame = nextFrame(blocks, colours, last.current, budget.current.left)
  useLayoutEffect(() => {
    last.current = frame
    const spent = budget.current
    spent.left = frame.left
    spent.frame ||= requestAnimationFrame(() => {
      spent.left = FRAME_BUDGET
      spent.frame = 0
    })
    if (!frame.behind) return
    const next = requestAnimationFrame(() => redraw((n) => n + 1))
    return () => cancelAnimationFrame(next)
  })
  return (
    <div className="vt-editor-clip" data-pending={frame.missing ? '' : undefined}>
      <pre
        ref={layer}
        aria-hidden="true"
        className="w-md-editor-text-pre wmde-markdown-color vt-editor-colours"
        data-testid="editor-colours"
        data-pending={frame.missing ? '' : undefined}
      >
        <code className="language-markdown code-highlight">
          {frame.drawn.map((piece) => (
            <Piece key={piece.key} text={piece.text} html={piece.html} />
          ))}
          {'\n'}
        </code>
      </pre>
    </div>
  )
}

type AreaProps = TextareaHTMLAttributes<HTMLTextAreaElement> & {
  ref?: Ref<HTMLTextAreaElement>
  coloured: boolean
  onChange?: (e: ChangeEvent<HTMLTextAreaElement>) => void
}

/** The editor's text area (its keys and shortcuts as the editor's own has them, but Tab's) over the colours. */
function ColouredTextarea({ ref, coloured, onChange, style, ...props }: AreaProps) {
  const context = useContext(EditorContext)
  const { markdown = '', dispatch } = context
  const area = useRef<HTMLTextAreaElement | null>(null)
  const latest = useRef({ context, coloured })
  latest.current = { context, coloured }
  useEffect(() => {
    const textarea = area.current
    if (!textarea) return
    const orchestrator = new TextAreaCommandOrchestrator(textarea)
    const tabs: TabState = { escaped: false }
    const onKeyDown = (e: KeyboardEvent) => {
      const { context: s, coloured: highlightEnable } = latest.current
      if (!s.defaultTabEnable && tabKey(e, tabs, s.tabSize ?? 2)) return
      handleKeyDown(e, s.tabSize, s.defaultTabEnable)
      const state = { fullscreen: s.fullscreen, preview: s.preview, container: s.container, highlightEnable }
      shortcuts(e, [...(s.commands ?? []), ...(s.extraCommands ?? [])], orchestrator, s.dispatch, state)
    }
    const onBlur = () => (tabs.escaped = false)
    textarea.addEventListener('keydown', onKeyDown)
    textarea.addEventListener('blur', onBlur)
    return () => {
      textarea.removeEventListener('keydown', onKeyDown)
      textarea.removeEventListener('blur', onBlur)
    }
  }, [])
  // The text area keeps the view's height and scrolls itself, so a key lays out only what shows;
  // the layer follows its scroll, and a new text may move that scroll or bring a scroll bar.
  // (Here, not in the layer: the text area's ref is set after the layer's effects run.)
  const layer = useRef<HTMLPreElement>(null)
  useLayoutEffect(() => {
    const pre = layer.current
    const textarea = area.current
    if (!pre || !textarea) return
    const follow = () => followArea(pre, textarea)
    textarea.addEventListener('scroll', follow)
    const resized = new ResizeObserver(follow)
    resized.observe(textarea)
    return () => {
      textarea.removeEventListener('scroll', follow)
      resized.disconnect()
    }
  }, [coloured])
  useLayoutEffect(() => {
    if (layer.current && area.current) followArea(layer.current, area.current)
  }, [coloured, markdown])
  // The editor keeps its preview at the text area's place in the text, and the other way round,
  // from the side the pointer is on; its own does so for a box that no longer scrolls.
  useEffect(() => {
    const textarea = area.current
    const root = textarea?.closest('.w-md-editor')
    if (!textarea || !root) return
    let from: 'text' | 'preview' = 'text'
    const onText = () => (from = 'text')
    const onPreview = () => (from = 'preview')
    const onScroll = (e: Event) => {
      const preview = root.querySelector('.w-md-editor-preview')
      if (!preview) return
      const [source, target] =
        e.target === textarea && from === 'text' ? [textarea, preview] : e.target === preview && from === 'preview' ? [preview, textarea] : []
      if (!source || !target) return
      const sourceRange = source.scrollHeight - source.clientHeight
      const targetRange = target.scrollHeight - target.clientHeight
      if (sourceRange > 0 && targetRange > 0) target.scrollTop = (source.scrollTop / sourceRange) * targetRange
    }
    textarea.addEventListener('mouseover', onText)
    textarea.addEventListener('mouseleave', onPreview)
    root.addEventListener('scroll', onScroll, true)
    return () => {
      textarea.removeEventListener('mouseover', onText)
      textarea.removeEventListener('mouseleave', onPreview)
      root.removeEventListener('scroll', onScroll, true)
    }
  }, [])
  const setRef = (node: HTMLTextAreaElement | null) => {
    area.current = node
    if (typeof ref === 'function') ref(node)
    else if (ref) ref.current = node
  }
  return (
    <>
      {coloured && <ColourLayer text={markdown} layer={layer} />}
      <textarea
        {...props}
        ref={setRef}
        value={markdown}
        // Coloured, the layer shows the text and the area only its caret and selection; the area
        // scrolls itself either way.
        style={coloured ? { ...style, WebkitTextFillColor: undefined } : style}
        onChange={(e) => {
          dispatch?.({ markdown: e.target.value })
          onChange?.(e)
        }}
      />
    </>
  )
}

export default function ColouredEditor(props: MDEditorProps) {
  const coloured = props.highlightEnable !== false
  return (
    <MDEditor
      {...props}
      renderTextarea={(areaProps, handle) => (
        <ColouredTextarea {...(areaProps as AreaProps)} coloured={coloured} onChange={handle.onChange as AreaProps['onChange']} />
      )}
    />
  )
}
