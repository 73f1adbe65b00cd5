// A tiny in-memory disk behind the recording bridge, answering the folder commands the skills
// manager uses the way the back end does (hidden names left out, folders before files).
import type { FakeBridge } from '@core/testing/fakeBridge'

export interface FakeDisk {
  // Path → file text, or null for a folder. Parents exist implicitly.
  entries: Map<string, string | null>
  has(path: string): boolean
  list(dir: string): string[]
}

const parentOf = (p: string) => p.slice(0, p.lastIndexOf('/'))
const baseName = (p: string) => p.slice(p.lastIndexOf('/') + 1)

export function fakeDisk(bridge: FakeBridge, initial: Record<string, string | null> = {}): FakeDisk {
  const entries = new Map<string, string | null>()
  const add = (path: string, value: string | null) => {
    for (let p = parentOf(path); p.length > 1 && !entries.has(p); p = parentOf(p)) entries.set(p, null)
    entries.set(path, value)
  }
  for (const [path, value] of Object.entries(initial)) add(path, value)

  const childrenOf = (dir: string) =>
    [...entries.keys()]
      .filter((p) => parentOf(p) === dir && !baseName(p).startsWith('.'))
      .sort((a, b) => {
        const da = entries.get(a) === null
        const db = entries.get(b) === null
        if (da !== db) return da ? -1 : 1
        return baseName(a).toLowerCase().localeCompare(baseName(b).toLowerCase())
      })

  const node = (path: string, depth: number, maxDepth: number): unknown => {
    const value = entries.get(path)
    const isDir = value === null
    const content = isDir ? null : (value ?? null)
    let metadata = null
    if (!isDir && path.endsWith('.md') && content !== null) {
      const name = /^name:\s*(.+)$/m.exec(content)?.[1] ?? /^# (.+)$/m.exec(content)?.[1] ?? null
      const author = /^author:\s*(.+)$/m.exec(content)?.[1] ?? null
      metadata = { name, description: null, author, category: null }
    }
    return {
      name: baseName(path),
      path,
      is_dir: isDir,
      children: isDir ? (depth < maxDepth ? childrenOf(path).map((c) => node(c, depth + 1, maxDepth)) : []) : null,
      content,
      metadata,
    }
  }

  const removeTree = (path: string) => {
    for (const p of [...entries.keys()]) if (p === path || p.startsWith(`${path}/`)) entries.delete(p)
  }

  bridge
    .on('check_path_exists', ({ path }: { path: string }) => entries.has(path))
    .on('get_folder_tree', ({ path, maxDepth }: { path: string; maxDepth: number }) => {
      if (!entries.has(path)) add(path, null)
      return node(path, 0, maxDepth)
    })
    .on('open_folder', ({ path }: { path: string }) => {
      if (!entries.has(path)) add(path, null)
      return null
    })
    .on('uninstall_skill', ({ skillPath }: { skillPath: string }) => {
      const wasFile = entries.get(skillPath) !== null && entries.has(skillPath)
      removeTree(skillPath)
      const parent = parentOf(skillPath)
      if (wasFile && ![...entries.keys()].some((p) => parentOf(p) === parent)) entries.delete(parent)
      return null
    })
    .on('copy_skill', ({ sourcePath, destDir }: { sourcePath: string; destDir: string }) => {
      const target = `${destDir}/${baseName(sourcePath)}`
      if (entries.has(target)) throw `Skill '${baseName(sourcePath)}' already exists in destination`
      if (!entries.has(destDir)) add(destDir, null)
      for (const [p, v] of [...entries]) if (p === sourcePath || p.startsWith(`${sourcePath}/`)) add(target + p.slice(sourcePath.length), v)
      return target
    })
    .on('list_skills_in_dir', ({ dirPath }: { dirPath: string }) =>
      [...entries.keys()]
        .filter((p) => parentOf(p) === dirPath && !baseName(p).startsWith('.'))
        .filter((p) => (entries.get(p) === null ? entries.has(`${p}/SKILL.md`) : p.endsWith('.md')))
        .map((p) => ({ name: baseName(p).replace(/\.md$/, ''), path: p, description: null, author: null, tool_id: 'temp' })),
    )

  return { entries, has: (p) => entries.has(p), list: (d) => childrenOf(d).map(baseName) }
}
