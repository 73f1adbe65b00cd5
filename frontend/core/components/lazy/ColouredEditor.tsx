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
import { memo, useContext, useEffect, useMemo, useRef, useState, type ChangeEvent, type Ref, type TextareaHTMLAttributes } from 'react'
import { splitBlocks } from './editorBlocks'
import { EditorColours } from './editorColours'
import './editor.css'

// Lines per piece of a block shown plain: each piece is laid out on its own, so a key in a long
// uncoloured block lays out only the piece it is in.
const PLAIN_PIECE_LINES = 50

function pieces(text: string): string[] {
  const out: string[] = []
  for (let start = 0; start < text.length; ) {
    let end = start
    for (let n = 0; n < PLAIN_PIECE_LINES && end < text.length; n++) {
      const newline = text.indexOf('\n', end)
      end = newline === -1 ? text.length : newline + 1
    }
    out.push(text.slice(start, end))
    start = end
  }
  return out
}

// A block starts at a line's start, so each is a box of its own lines: a change lays out only its box.
const Block = memo(function Block({ text, html }: { text: string; html: string | undefined }) {
  if (html !== undefined) return <div className="vt-editor-block" dangerouslySetInnerHTML={{ __html: html }} />
  const seen = new Map<string, number>()
  return pieces(text).map((piece) => {
    const n = seen.get(piece) ?? 0
    seen.set(piece, n + 1)
    return (
      <div key={`${n}:${piece}`} className="vt-editor-block">
        {piece}
      </div>
    )
  })
})

/**
 * A key per block that outlives its edits: a block whose text stays keeps its key wherever it
 * moves, and an edited one takes the key of the block it replaced, so only its changed part is
 * drawn anew (a long block's other pieces stay as they are).
 */
function useBlockKeys(blocks: string[]): number[] {
  const last = useRef<{ blocks: string[]; keys: number[]; next: number }>({ blocks: [], keys: [], next: 0 })
  return useMemo(() => {
    const before = last.current
    const byText = new Map<string, number[]>()
    before.blocks.forEach((b, i) => byText.set(b, [...(byText.get(b) ?? []), before.keys[i]]))
    const used = new Set<number>()
    const keys = blocks.map((b) => {
      const key = byText.get(b)?.shift()
      if (key !== undefined) used.add(key)
      return key
    })
    let next = before.next
    const filled = keys.map((key, i) => {
      if (key !== undefined) return key
      const old = before.keys[i]
      if (old !== undefined && !used.has(old)) {
        used.add(old)
        return old
      }
      return next++
    })
    last.current = { blocks, keys: filled, next }
    return filled
  }, [blocks])
}

/** The text's colours, drawn under the text area; blocks keep their nodes while their text stays. */
function ColourLayer({ text }: { text: string }) {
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
  const keys = useBlockKeys(blocks)
  return (
    <pre aria-hidden="true" className="w-md-editor-text-pre wmde-markdown-color vt-editor-colours" data-testid="editor-colours">
      <code className="language-markdown code-highlight">
        {blocks.map((block, i) => (
          <Block key={keys[i]} text={block} html={colours.html(block)} />
        ))}
        {'\n'}
      </code>
    </pre>
  )
}

type AreaProps = TextareaHTMLAttributes<HTMLTextAreaElement> & {
  ref?: Ref<HTMLTextAreaElement>
  coloured: boolean
  onChange?: (e: ChangeEvent<HTMLTextAreaElement>) => void
}

/** The editor's text area (its keys and shortcuts as the editor's own has them) over the colours. */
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
    const onKeyDown = (e: KeyboardEvent) => {
      const { context: s, coloured: highlightEnable } = latest.current
      handleKeyDown(e, s.tabSize, s.defaultTabEnable)
      const state = { fullscreen: s.fullscreen, preview: s.preview, container: s.container, highlightEnable }
      shortcuts(e, [...(s.commands ?? []), ...(s.extraCommands ?? [])], orchestrator, s.dispatch, state)
    }
    textarea.addEventListener('keydown', onKeyDown)
    return () => textarea.removeEventListener('keydown', onKeyDown)
  }, [])
  const setRef = (node: HTMLTextAreaElement | null) => {
    area.current = node
    if (typeof ref === 'function') ref(node)
    else if (ref) ref.current = node
  }
  return (
    <>
      {coloured && <ColourLayer text={markdown} />}
      <textarea
        {...props}
        ref={setRef}
        value={markdown}
        // Coloured, the layer shows the text and the area only its caret and selection.
        style={coloured ? { ...style, WebkitTextFillColor: undefined, overflow: undefined } : style}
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
