import { useState } from 'react'
import { ChevronDown, ChevronRight, FileText, Folder, FolderOpen, Square, SquareCheckBig } from 'lucide-react'
import { Button } from '../../core/components/ui'
import { cn } from '../../core/lib/utils'
import type { SkillFileNode } from '../../core/types'
import { formatNumber, ONE_DECIMAL } from '../../core/lib/format'

/** A node of the catalog's file list; files may carry their size in bytes. */
export interface SkillTreeNode extends SkillFileNode {
  size?: number
  children?: SkillTreeNode[]
}

function isUsableNode(node: unknown): boolean {
  if (typeof node !== 'object' || node === null) return false
  const { type, name, path, children } = node as Record<string, unknown>
  if (typeof name !== 'string' || typeof path !== 'string' || (type !== 'file' && type !== 'folder')) return false
  return children === undefined || children === null || isUsableTree(children)
}

/** True for a list of nodes the tree can draw; the server's reply is taken as it comes. */
export function isUsableTree(tree: unknown): tree is SkillTreeNode[] {
  return Array.isArray(tree) && tree.every(isUsableNode)
}

/** Paths of every file in the tree, depth first in list order. */
export function collectFilePaths(nodes: readonly SkillTreeNode[] | undefined): string[] {
  const out: string[] = []
  const walk = (list: readonly SkillTreeNode[]) => {
    for (const node of list) {
      if (node.type === 'file') out.push(node.path)
      else if (node.children) walk(node.children)
    }
  }
  if (nodes) walk(nodes)
  return out
}

export function formatFileSize(size: number): string {
  return size < 1024 ? `${size}B` : `${formatNumber(size / 1024, ONE_DECIMAL)}K`
}

export type TickState = 'ticked' | 'partial' | 'unticked'

export function tickState(node: SkillTreeNode, checked: ReadonlySet<string>): TickState {
  if (node.type === 'file') return checked.has(node.path) ? 'ticked' : 'unticked'
  const files = collectFilePaths(node.children ?? [])
  const on = files.filter((p) => checked.has(p)).length
  if (on === files.length) return 'ticked'
  return on === 0 ? 'unticked' : 'partial'
}

export interface FileTreeNodeProps {
  node: SkillTreeNode
  depth?: number
  onSelectFile: (path: string) => void
  selectedPath?: string | null
  checkedFiles: ReadonlySet<string>
  onToggleCheck: (path: string, isFolder: boolean, children?: SkillTreeNode[]) => void
}

export function FileTreeNode({ node, depth = 0, onSelectFile, selectedPath, checkedFiles, onToggleCheck }: FileTreeNodeProps) {
  const [open, setOpen] = useState(depth < 2)
  const folder = node.type === 'folder'
  const state = tickState(node, checkedFiles)
  const selected = node.path === selectedPath

  return (
    <div>
      <div
        className={cn(
          'flex items-center gap-1 pr-2 text-muted-foreground hover:bg-secondary/50',
          selected && 'bg-secondary text-foreground',
        )}
        style={{ paddingLeft: depth * 12 + 4 }}
        data-path={node.path}
        data-tick={state}
      >
        <Button
          variant="ghost"
          size="icon"
          className="h-6 w-6 shrink-0"
          role="checkbox"
          aria-checked={state === 'ticked' ? true : state === 'partial' ? 'mixed' : false}
          aria-label={node.name}
          onClick={(e) => {
            e.stopPropagation()
            onToggleCheck(node.path, folder, node.children)
          }}
        >
          {state === 'ticked' ? (
            <SquareCheckBig size={14} className="text-foreground" />
          ) : (
            <Square size={14} className={state === 'partial' ? 'text-foreground' : 'text-muted-foreground'} />
          )}
        </Button>
        <button
          type="button"
          className="flex min-w-0 flex-1 items-center gap-1 py-1 text-left"
          aria-expanded={folder ? open : undefined}
          onClick={() => (folder ? setOpen((o) => !o) : onSelectFile(node.path))}
        >
          {folder ? (
            <>
              {open ? <ChevronDown size={12} className="shrink-0" /> : <ChevronRight size={12} className="shrink-0" />}
              {open ? <FolderOpen size={12} className="shrink-0 text-yellow-500" /> : <Folder size={12} className="shrink-0 text-yellow-500" />}
            </>
          ) : (
            <>
              <span className="w-3 shrink-0" />
              <FileText size={12} className="shrink-0 text-blue-500" />
            </>
          )}
          <span className="truncate text-sm">{node.name}</span>
        </button>
        {typeof node.size === 'number' && <span className="shrink-0 text-[10px] text-muted-foreground">{formatFileSize(node.size)}</span>}
      </div>
      {folder && open && node.children && (
        <div>
          {node.children.map((child) => (
            <FileTreeNode
              key={child.path}
              node={child}
              depth={depth + 1}
              onSelectFile={onSelectFile}
              selectedPath={selectedPath}
              checkedFiles={checkedFiles}
              onToggleCheck={onToggleCheck}
            />
          ))}
        </div>
      )}
    </div>
  )
}

export default FileTreeNode
