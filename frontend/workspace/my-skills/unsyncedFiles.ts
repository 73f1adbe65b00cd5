// Which files of a local copy the sync leaves behind because they are not UTF-8 text:
// the files of the folder tree less those the sync collection returned.

export interface TreeNode {
  name: string
  is_dir: boolean
  children: TreeNode[] | null
  /** The text of a text-named file that read as UTF-8; null otherwise. */
  content: string | null
}

// Passed over by the sync walks at any level, with everything beneath them.
const SYNC_IGNORED = new Set(['.git', '.DS_Store', '.gitignore', '.vantorel.json', 'Thumbs.db'])

/** Relative paths ("/" between parts) in the tree's order. */
export function unsyncedFiles(root: TreeNode, collectedPaths: Iterable<string>): string[] {
  const synced = new Set(collectedPaths)
  const out: string[] = []
  const visit = (nodes: TreeNode[] | null, prefix: string) => {
    for (const node of nodes ?? []) {
      if (SYNC_IGNORED.has(node.name)) continue
      const rel = prefix + node.name
      if (node.is_dir) visit(node.children, `${rel}/`)
      // A file the tree could read is text: if the collection left it out, that was for
      // another reason (the tree follows links, the sync walk does not), so it is not named.
      else if (node.content == null && !synced.has(rel)) out.push(rel)
    }
  }
  visit(root.children, '')
  return out
}
