// A full-window browser of one configuration folder: its tree (five levels, loaded in one call with
// every text file's content), a preview of the chosen file, and move and delete of that file or of
// a whole skill folder.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react'
import { useTranslation } from 'react-i18next'
import {
  ArrowRightLeft,
  ChevronDown,
  ChevronRight,
  ExternalLink,
  FileText,
  Folder,
  FolderOpen,
  LoaderCircle,
  RefreshCw,
  Tag,
  Trash2,
  User,
  X,
} from 'lucide-react'
import { hostBridge, invoke } from '@core/bridge'
import { FilePreview } from '@core/components/FilePreview'
import { categoryLabel } from '@core/components/SkillCard'
import { ToolIcon } from '@core/components/ToolIcon'
import { desktopPlatform } from '@core/lib/platform'
import { cn } from '@core/lib/utils'
import type { ToolInfo } from '@core/types'
import { VirtualRows } from '@core/components/virtualWindow'
import { useDialogFocus } from '@core/components/ui/useDialogFocus'
import { Backdrop } from '@core/components/ui/backdrop'

export interface SkillMetadata {
  name: string | null
  description: string | null
  author: string | null
  category: string | null
}

export interface FolderNode {
  name: string
  path: string
  is_dir: boolean
  children: FolderNode[] | null
  content: string | null
  metadata: SkillMetadata | null
}

export function countTreeFiles(node: FolderNode): number {
  if (!node.is_dir) return 1
  return (node.children ?? []).reduce((sum, child) => sum + countTreeFiles(child), 0)
}

export function countTreeFolders(node: FolderNode): number {
  if (!node.is_dir) return 0
  return 1 + (node.children ?? []).reduce((sum, child) => sum + countTreeFolders(child), 0)
}

// The root and its first level of folders start open.
export function initialExpanded(root: FolderNode): Set<string> {
  const open = new Set([root.path])
  for (const child of root.children ?? []) if (child.is_dir) open.add(child.path)
  return open
}

// After a delete or move the folders the user had open stay open, as far as they still exist.
export function stillOpen(open: ReadonlySet<string>, root: FolderNode): Set<string> {
  const kept = new Set([root.path])
  const walk = (node: FolderNode) => {
    for (const child of node.children ?? []) {
      if (!child.is_dir) continue
      if (open.has(child.path)) kept.add(child.path)
      walk(child)
    }
  }
  walk(root)
  return kept
}

// Files, and the skill folders lying directly in the shown folder, can be selected.
export function isSelectable({ node, level }: TreeRow): boolean {
  return !node.is_dir || level === 1
}

export interface TreeRow {
  node: FolderNode
  level: number
}

// The rows in view order: each folder followed by its children while it is open.
export function visibleRows(root: FolderNode, expanded: ReadonlySet<string>): TreeRow[] {
  const rows: TreeRow[] = []
  const walk = (node: FolderNode, level: number) => {
    rows.push({ node, level })
    if (node.is_dir && expanded.has(node.path)) for (const child of node.children ?? []) walk(child, level + 1)
  }
  walk(root, 0)
  return rows
}

// The row the focus goes on to once the row at `at` is removed: the next one after all it held, or
// else the one before it.
export function rowAfterRemoval(rows: readonly TreeRow[], at: number): string | null {
  if (at < 0) return null
  const next = rows.slice(at + 1).find((r) => r.level <= rows[at].level) ?? rows[at - 1]
  return next?.node.path ?? null
}

const ROW_HEIGHT = 30

interface FolderTreeItemProps {
  row: TreeRow
  expanded: boolean
  selected: boolean
  /** The row takes the focus as soon as it is drawn, and says so. */
  focus: boolean
  onToggle: (path: string) => void
  onSelect: (node: FolderNode) => void
  onFocused: () => void
}

// Rows that stay in view while the tree scrolls are not drawn again.
const FolderTreeItem = memo(function FolderTreeItem({ row, expanded, selected, focus, onToggle, onSelect, onFocused }: FolderTreeItemProps) {
  const { node, level } = row
  const hasChildren = node.is_dir && (node.children?.length ?? 0) > 0
  const button = useRef<HTMLButtonElement>(null)
  useEffect(() => {
    if (!focus) return
    button.current?.focus()
    onFocused()
  }, [focus, onFocused])
  return (
    <button
      ref={button}
      type="button"
      className={cn(
        'flex h-full w-full items-center gap-1.5 pr-2 text-left text-sm',
        selected ? 'bg-foreground text-background' : 'hover:bg-secondary',
      )}
      style={{ paddingLeft: level * 12 + 8 }}
      aria-expanded={node.is_dir ? expanded : undefined}
      aria-current={selected ? 'true' : undefined}
      title={node.name}
      onClick={() => {
        if (node.is_dir) onToggle(node.path)
        if (isSelectable(row)) onSelect(node)
      }}
    >
      {hasChildren ? (
        expanded ? (
          <ChevronDown size={14} className="shrink-0" aria-hidden />
        ) : (
          <ChevronRight size={14} className="shrink-0" aria-hidden />
        )
      ) : (
        <span className="inline-block w-[14px] shrink-0" />
      )}
      {node.is_dir ? (
        expanded ? (
          <FolderOpen size={16} className="shrink-0" aria-hidden />
        ) : (
          <Folder size={16} className="shrink-0" aria-hidden />
        )
      ) : (
        <FileText size={16} className="shrink-0" aria-hidden />
      )}
      <span className="truncate font-medium" translate="no">{node.name}</span>
    </button>
  )
})

export interface SkillsExplorerProps {
  tool: ToolInfo
  directPath: string
  title: string
  onClose: () => void
  /** Called after a delete or a move has changed something on disk. */
  onChanged?: () => void
}

export function SkillsExplorer({ tool, directPath, title, onClose, onChanged }: SkillsExplorerProps) {
  const { t } = useTranslation()
  const [tree, setTree] = useState<FolderNode | null>(null)
  const [loading, setLoading] = useState(true)
  const [selected, setSelected] = useState<FolderNode | null>(null)
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set())
  const [moving, setMoving] = useState(false)
  const [deleting, setDeleting] = useState(false)
  // Where the focus goes once a deleted row is gone from the tree.
  const [focusPath, setFocusPath] = useState<string | null>(null)
  const focused = useCallback(() => setFocusPath(null), [])
  // Operations outlive a closed view; their updates then go nowhere.
  const mounted = useRef(true)
  const busy = useRef({ moving: false, deleting: false })
  const panel = useRef<HTMLDivElement>(null)

  useEffect(() => {
    mounted.current = true
    return () => {
      mounted.current = false
    }
  }, [])

  // The panel itself takes the focus; the hook notes the card that had it, to give it back on close.
  useDialogFocus(panel, { focusFirst: false })

  const load = useCallback(async (keepOpen = false) => {
    setLoading(true)
    try {
      const root = await invoke<FolderNode>('get_folder_tree', { path: directPath, maxDepth: 5 })
      if (!mounted.current) return
      setTree(root)
      setExpanded((open) => (keepOpen ? stillOpen(open, root) : initialExpanded(root)))
    } catch (e) {
      console.error('Failed to load folder tree:', e)
    } finally {
      if (mounted.current) setLoading(false)
    }
  }, [directPath])

  useEffect(() => {
    void load()
  }, [load])

  const rows = useMemo(() => (tree ? visibleRows(tree, expanded) : []), [tree, expanded])
  const counts = useMemo(() => (tree ? { files: countTreeFiles(tree), folders: countTreeFolders(tree) } : null), [tree])
  const modifiable = selected !== null && (tree === null || selected.path !== tree.path)

  const toggle = useCallback((path: string) => {
    setExpanded((prev) => {
      const next = new Set(prev)
      if (next.has(path)) next.delete(path)
      else next.add(path)
      return next
    })
  }, [])

  const openFolder = async () => {
    try {
      await invoke('open_folder', { path: directPath })
    } catch (e) {
      console.error('Failed to open folder:', e)
    }
  }

  const remove = async () => {
    const entry = selected
    if (!entry || !modifiable || busy.current.deleting) return
    // The question is answered before anything is removed.
    if (!(await hostBridge.confirm(t('skillsExplorer.confirmDelete', { name: entry.name })))) return
    busy.current.deleting = true
    if (mounted.current) setDeleting(true)
    const next = rowAfterRemoval(rows, rows.findIndex((r) => r.node.path === entry.path))
    try {
      await invoke('uninstall_skill', { skillPath: entry.path })
      onChanged?.()
      if (mounted.current) {
        setSelected(null)
        await load(true)
        // The Delete button is gone with the selection: the focus goes on to the next row.
        if (mounted.current) setFocusPath(next)
      }
    } catch (e) {
      console.error('Failed to delete:', e)
    } finally {
      busy.current.deleting = false
      if (mounted.current) setDeleting(false)
    }
  }

  // Copy first; the source is removed only once the copy is complete.
  const move = async () => {
    const entry = selected
    if (!entry || !modifiable || busy.current.moving) return
    busy.current.moving = true
    setMoving(true)
    try {
      const destination = await hostBridge.pickFolder({ title: t('explorer.selectDestination') })
      if (typeof destination !== 'string' || destination === '') return
      await invoke('copy_skill', { sourcePath: entry.path, destDir: destination })
      // The copy has changed a folder already, whether or not the removal succeeds.
      onChanged?.()
      await invoke('uninstall_skill', { skillPath: entry.path })
      if (mounted.current) {
        setSelected(null)
        await load(true)
      }
    } catch (e) {
      console.error('Failed to move:', e)
    } finally {
      busy.current.moving = false
      if (mounted.current) setMoving(false)
    }
  }

  const meta = selected?.metadata ?? null
  const heading = meta?.name ? meta.name : selected?.name

  return (
    <Backdrop className="flex items-center justify-center bg-black/60">
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        tabIndex={-1}
        className="flex h-[80vh] w-[90vw] max-w-[64rem] flex-col border-2 border-foreground bg-background outline-none"
      >
        <header className="flex items-center gap-3 border-b-2 border-foreground px-4 py-3">
          <ToolIcon toolId={tool.id} size={32} />
          <div className="min-w-0 flex-1">
            <h2 className="truncate text-sm font-bold uppercase tracking-widest">{title}</h2>
            <p className="truncate font-mono text-xs text-muted-foreground" title={directPath}>
              {directPath}
            </p>
          </div>
          <div className="flex items-center gap-1">
            {modifiable && (
              <>
                <IconButton label={t('explorer.move')} disabled={moving || deleting} onClick={() => void move()}>
                  <ArrowRightLeft size={18} />
                </IconButton>
                <IconButton label={t('explorer.delete')} disabled={moving || deleting} onClick={() => void remove()}>
                  <Trash2 size={18} />
                </IconButton>
              </>
            )}
            <IconButton label={t('explorer.openInFinder', { context: desktopPlatform() })} onClick={() => void openFolder()}>
              <ExternalLink size={18} />
            </IconButton>
            <IconButton label={t('common.refresh')} disabled={loading} onClick={() => void load()}>
              <RefreshCw size={18} className={cn(loading && 'animate-spin')} />
            </IconButton>
            <IconButton label={t('common.close')} onClick={onClose}>
              <X size={18} />
            </IconButton>
          </div>
        </header>

        <div className="flex min-h-0 flex-1">
          <div className="flex w-[18rem] shrink-0 flex-col border-r-2 border-foreground" data-testid="explorer-tree">
            {loading ? (
              <div className="flex flex-1 items-center justify-center">
                <LoaderCircle size={24} className="animate-spin" aria-hidden />
              </div>
            ) : tree ? (
              <VirtualRows
                className="flex-1 py-1"
                items={rows}
                rowHeight={ROW_HEIGHT}
                rowKey={(r) => r.node.path}
                reveal={focusPath === null ? undefined : rows.findIndex((r) => r.node.path === focusPath)}
                renderRow={(row) => (
                  <FolderTreeItem
                    row={row}
                    expanded={expanded.has(row.node.path)}
                    selected={selected?.path === row.node.path}
                    focus={focusPath === row.node.path}
                    onToggle={toggle}
                    onSelect={setSelected}
                    onFocused={focused}
                  />
                )}
              />
            ) : (
              <p className="flex flex-1 items-center justify-center text-sm text-muted-foreground">{t('explorer.noFiles')}</p>
            )}
          </div>

          <div className="min-w-0 flex-1 overflow-y-auto p-4" data-testid="explorer-preview">
            {!selected ? (
              <div className="flex h-full flex-col items-center justify-center gap-3 text-muted-foreground">
                <FileText size={48} aria-hidden />
                <p>{t('explorer.selectFile')}</p>
              </div>
            ) : (
              <>
                <div className="mb-4 border-b border-border pb-3">
                  <h3 className="text-lg font-bold">{heading}</h3>
                  {meta && (meta.author || meta.category) && (
                    <div className="mt-1 flex items-center gap-4 text-sm text-muted-foreground">
                      {meta.author && (
                        <span className="flex items-center gap-1">
                          <User size={14} aria-hidden />
                          {meta.author}
                        </span>
                      )}
                      {meta.category && (
                        <span className="flex items-center gap-1">
                          <Tag size={14} aria-hidden />
                          <span className="bg-secondary px-1.5 py-0.5 text-xs capitalize">{categoryLabel(meta.category, t)}</span>
                        </span>
                      )}
                    </div>
                  )}
                  {meta?.description && <p className="mt-2 text-sm">{meta.description}</p>}
                  <p className="mt-2 truncate font-mono text-xs text-muted-foreground" title={selected.path}>
                    {selected.path}
                  </p>
                </div>
                {selected.content ? (
                  <FilePreview filename={selected.name} content={selected.content} />
                ) : (
                  <p className="py-8 text-center text-muted-foreground">{t('explorer.noContent')}</p>
                )}
              </>
            )}
          </div>
        </div>

        <footer className="min-h-[2rem] border-t-2 border-foreground px-4 py-1.5 font-mono text-xs" data-testid="explorer-counts">
          {counts && `${t('explorer.files', { count: counts.files })} · ${t('explorer.folders', { count: counts.folders })}`}
        </footer>
      </div>
    </Backdrop>
  )
}

function IconButton(props: { label: string; disabled?: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      className="p-2 hover:bg-secondary disabled:cursor-not-allowed disabled:opacity-50"
      title={props.label}
      aria-label={props.label}
      disabled={props.disabled}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  )
}

export default SkillsExplorer
