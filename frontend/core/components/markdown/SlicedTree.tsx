// Turns a preview's tree into elements a slice at a time: a few hundred nodes per frame, so a
// large tree never holds the page for long, and the page answers between slices.
import { createContext, memo, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react'
import { Fragment, jsx, jsxs } from 'react/jsx-runtime'
import { toJsxRuntime, type Components } from 'hast-util-to-jsx-runtime'
import type { Element, ElementContent, Root as HastRoot, RootContent } from 'hast'

// A run of siblings up to this many nodes is one slice; a larger element is split inside.
export const SLICE_NODES = 200
// Slices are added until this many nodes are shown in a frame (the first frame included).
export const FRAME_NODES = 600

const SLICE_TAG = 'md-slice'
// Tables drop the whitespace between their rows; a slice holding rows must too.
const TABLE_PARTS = new Set(['table', 'thead', 'tbody', 'tfoot', 'tr'])

interface Plan {
  skeleton: HastRoot
  slices: { nodes: RootContent[]; size: number; key: string }[]
}

// The element a split copy was made from, for components that read the whole of their node.
const originals = new WeakMap<Element, Element>()

/** The text of a node as the worker sent it (a split element is read from its original). */
export function nodeText(node: Element | undefined): string {
  if (!node) return ''
  let text = ''
  const stack: ElementContent[] = [originals.get(node) ?? node]
  while (stack.length > 0) {
    const n = stack.pop()!
    if (n.type === 'text') text += n.value
    else if (n.type === 'element') for (let i = n.children.length - 1; i >= 0; i--) stack.push(n.children[i])
  }
  return text
}

// A text counts a node per this many characters beyond its first: laying out a long one costs as
// much as many small nodes.
export const TEXT_NODE_CHARS = 100

function sizeOf(node: RootContent, sizes: Map<RootContent, number>): number {
  let size = node.type === 'text' ? 1 + Math.floor(node.value.length / TEXT_NODE_CHARS) : 1
  if (node.type === 'element') for (const child of node.children) size += sizeOf(child, sizes)
  sizes.set(node, size)
  return size
}

export function planSlices(tree: HastRoot): Plan {
  const sizes = new Map<RootContent, number>()
  for (const child of tree.children) sizeOf(child, sizes)
  const slices: Plan['slices'] = []
  const split = (children: RootContent[], inTable: boolean): ElementContent[] => {
    const out: ElementContent[] = []
    let run: RootContent[] = []
    let runSize = 0
    const flush = () => {
      if (run.length === 0) return
      out.push({ type: 'element', tagName: SLICE_TAG, properties: { dataSlice: slices.length }, children: [] })
      slices.push({ nodes: run, size: runSize, key: '' })
      run = []
      runSize = 0
    }
    for (const child of children) {
      if (inTable && child.type === 'text' && child.value.trim() === '') continue
      const size = sizes.get(child)!
      if (child.type === 'element' && size > SLICE_NODES) {
        flush()
        const copy: Element = { ...child, children: split(child.children, TABLE_PARTS.has(child.tagName)) }
        originals.set(copy, child)
        out.push(copy)
        continue
      }
      if (runSize + size > SLICE_NODES) flush()
      run.push(child)
      runSize += size
    }
    flush()
    return out
  }
  return { skeleton: { type: 'root', children: split(tree.children, false) }, slices }
}

interface Shown {
  revealed: number
  render: (index: number) => ReactNode
}
const ShownContext = createContext<Shown>({ revealed: 0, render: () => null })

const Slice = memo(function Slice(props: Record<string, unknown>) {
  const { revealed, render } = useContext(ShownContext)
  const index = Number(props['data-slice'])
  return index < revealed ? render(index) : null
})

// The slice after the ones the next frame shows, from `from` on.
function nextReveal(plan: Plan, from: number): number {
  let nodes = 0
  let i = from
  while (i < plan.slices.length && nodes < FRAME_NODES) nodes += plan.slices[i++].size
  return i
}

const sliceKey = (plan: Plan, index: number) => (plan.slices[index].key ||= JSON.stringify(plan.slices[index].nodes))

interface Memory {
  plan?: Plan
  components?: Components
  rendered: Map<string, ReactNode>
  previous: Map<string, ReactNode>
}

/**
 * The tree as elements. The slices a previous tree showed the same (a streamed text that grew)
 * keep their elements and are shown at once; the rest follow a frame at a time.
 */
export function SlicedTree({
  tree,
  components,
  onShown,
}: {
  tree: HastRoot
  components: Components
  /** Told, once a frame is drawn, whether that tree is shown whole. */
  onShown?: (tree: HastRoot, all: boolean) => void
}) {
  const plan = useMemo(() => planSlices(tree), [tree])
  const memory = useRef<Memory>({ rendered: new Map(), previous: new Map() })
  if (memory.current.plan !== plan || memory.current.components !== components) {
    const previous = memory.current.components === components ? memory.current.rendered : new Map<string, ReactNode>()
    memory.current = { plan, components, rendered: new Map(), previous }
  }
  const [progress, setProgress] = useState<{ plan: Plan; revealed: number }>()
  let revealed: number
  if (progress?.plan === plan) revealed = progress.revealed
  else {
    const { previous } = memory.current
    let kept = 0
    while (kept < plan.slices.length && previous.has(sliceKey(plan, kept))) kept++
    revealed = nextReveal(plan, kept)
    setProgress({ plan, revealed })
  }
  const all = revealed >= plan.slices.length

  const shown = useMemo<Shown>(() => {
    const options = { Fragment, jsx, jsxs, components, ignoreInvalidStyle: true, passKeys: true, passNode: true }
    const render = (index: number) => {
      const { rendered, previous } = memory.current
      const key = sliceKey(plan, index)
      let element = rendered.get(key) ?? previous.get(key)
      if (element === undefined) element = toJsxRuntime({ type: 'root', children: plan.slices[index].nodes }, options)
      rendered.set(key, element)
      return element
    }
    return { revealed, render }
  }, [plan, revealed, components])

  const skeleton = useMemo(
    () =>
      toJsxRuntime(plan.skeleton, {
        Fragment,
        jsx,
        jsxs,
        components: { ...components, [SLICE_TAG]: Slice } as Components,
        ignoreInvalidStyle: true,
        passKeys: true,
        passNode: true,
      }),
    [plan, components],
  )

  useEffect(() => {
    onShown?.(tree, all)
    // Whole: the elements of the tree before are no longer needed.
    if (all) {
      memory.current.previous = new Map()
      return
    }
    const frame = requestAnimationFrame(() => setProgress((p) => (p?.plan === plan ? { plan, revealed: nextReveal(plan, p.revealed) } : p)))
    return () => cancelAnimationFrame(frame)
  }, [tree, plan, revealed, all, onShown])

  return <ShownContext.Provider value={shown}>{skeleton}</ShownContext.Provider>
}
