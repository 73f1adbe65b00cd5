import { fireEvent, render, screen } from '@testing-library/react'
import { collectFilePaths, FileTreeNode, formatFileSize, type SkillTreeNode } from './FileTreeNode'

const tree: SkillTreeNode[] = [
  { type: 'file', name: 'SKILL.md', path: 'SKILL.md' },
  {
    type: 'folder',
    name: 'scripts',
    path: 'scripts',
    children: [
      { type: 'file', name: 'run.sh', path: 'scripts/run.sh' },
      {
        type: 'folder',
        name: 'lib',
        path: 'scripts/lib',
        children: [
          { type: 'file', name: 'util.sh', path: 'scripts/lib/util.sh' },
          { type: 'folder', name: 'deep', path: 'scripts/lib/deep', children: [{ type: 'file', name: 'x.sh', path: 'scripts/lib/deep/x.sh' }] },
        ],
      },
    ],
  },
  { type: 'folder', name: 'empty', path: 'empty' },
]

it('collects file paths depth first; a folder without children adds nothing', () => {
  expect(collectFilePaths(tree)).toEqual(['SKILL.md', 'scripts/run.sh', 'scripts/lib/util.sh', 'scripts/lib/deep/x.sh'])
  expect(collectFilePaths(undefined)).toEqual([])
})

it.each([
  [0, '0B'],
  [1023, '1023B'],
  [1024, '1.0K'],
  [1536, '1.5K'],
])('size %d shows as %s', (size, text) => {
  expect(formatFileSize(size)).toBe(text)
})

function renderTree(checked: string[], handlers: { onSelectFile?: (p: string) => void; onToggleCheck?: (...a: unknown[]) => void } = {}) {
  const onSelectFile = handlers.onSelectFile ?? vi.fn()
  const onToggleCheck = handlers.onToggleCheck ?? vi.fn()
  return render(
    <div>
      {tree.map((n) => (
        <FileTreeNode key={n.path} node={n} onSelectFile={onSelectFile} checkedFiles={new Set(checked)} onToggleCheck={onToggleCheck} selectedPath="scripts/run.sh" />
      ))}
    </div>,
  )
}
const box = (name: string) => screen.getByRole('checkbox', { name })

it.each([
  [['scripts/run.sh'], 'mixed', 'false'],
  [['scripts/run.sh', 'scripts/lib/util.sh', 'scripts/lib/deep/x.sh'], 'true', 'true'],
  [[], 'false', 'false'],
])('with %j ticked, scripts is %s and lib is %s', (checked, scripts, lib) => {
  renderTree(checked)
  expect(box('scripts')).toHaveAttribute('aria-checked', scripts)
  expect(box('scripts/lib'.split('/').pop()!)).toHaveAttribute('aria-checked', lib)
  // A folder with no file below it counts as ticked.
  expect(box('empty')).toHaveAttribute('aria-checked', 'true')
})

it('opens depths 0 and 1; a reopened parent forgets the open state below it', () => {
  renderTree([])
  expect(screen.getByText('util.sh')).toBeInTheDocument()
  expect(screen.queryByText('x.sh')).toBeNull()
  fireEvent.click(screen.getByRole('button', { name: 'deep' }))
  expect(screen.getByText('x.sh')).toBeInTheDocument()
  fireEvent.click(screen.getByRole('button', { name: 'scripts' }))
  expect(screen.queryByText('run.sh')).toBeNull()
  fireEvent.click(screen.getByRole('button', { name: 'scripts' }))
  expect(screen.queryByText('x.sh')).toBeNull()
})

it('a box click only toggles; a file name click only selects', () => {
  const onSelectFile = vi.fn()
  const onToggleCheck = vi.fn()
  renderTree([], { onSelectFile, onToggleCheck })
  fireEvent.click(box('scripts'))
  expect(onToggleCheck).toHaveBeenCalledWith('scripts', true, tree[1].children)
  expect(screen.getByText('run.sh')).toBeInTheDocument()
  fireEvent.click(screen.getByRole('button', { name: 'run.sh' }))
  expect(onSelectFile).toHaveBeenCalledWith('scripts/run.sh')
  expect(onToggleCheck).toHaveBeenCalledTimes(1)
  expect(screen.getByRole('button', { name: 'run.sh' }).parentElement).toHaveClass('bg-secondary')
})
