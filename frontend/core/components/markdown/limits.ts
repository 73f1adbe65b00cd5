// Limits the page and the parse worker share (kept apart from the parser, which only the worker loads).
export const MARKDOWN_MAX_DEPTH = 48
// Past this many nodes the page would spend too long turning the tree into elements.
export const MARKDOWN_MAX_NODES = 20_000

type AnyNode = { type: string; children?: AnyNode[] }

/** The deepest nesting of a tree, measured without recursion (the tree may be very deep). */
export function treeDepth(root: AnyNode): number {
  let deepest = 0
  const stack: [AnyNode, number][] = [[root, 0]]
  while (stack.length > 0) {
    const [node, depth] = stack.pop()!
    if (depth > deepest) deepest = depth
    if (node.children) for (const child of node.children) stack.push([child, depth + 1])
  }
  return deepest
}
