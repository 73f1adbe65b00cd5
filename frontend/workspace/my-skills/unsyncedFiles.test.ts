import { unsyncedFiles, type TreeNode } from './unsyncedFiles'

// A file the tree read as text carries its content; any other file carries null.
const file = (name: string, content: string | null = null): TreeNode => ({ name, is_dir: false, children: null, content })
const dir = (name: string, ...children: TreeNode[]): TreeNode => ({ name, is_dir: true, children, content: null })

const TREE = dir(
  'notes',
  dir('assets', file('logo.png'), dir('fonts', file('body.woff')), file('style.css', 'a{}')),
  dir('.git', file('index')),
  dir('sub', file('.DS_Store'), file('data.bin'), file('Thumbs.db')),
  file('font.woff'),
  file('LICENSE'),
  file('SKILL.md', '# Notes'),
  file('Thumbs.db'),
  file('.gitignore'),
  file('.vantorel.json'),
)

test.each<[string, string[], string[]]>([
  [
    'everything collected that is text: the rest is named, deepest too, in the tree order',
    ['SKILL.md', 'LICENSE', 'assets/style.css'],
    ['assets/logo.png', 'assets/fonts/body.woff', 'sub/data.bin', 'font.woff'],
  ],
  ['a collected path counts only where it stands', ['SKILL.md', 'LICENSE', 'assets/style.css', 'data.bin', 'logo.png'], ['assets/logo.png', 'assets/fonts/body.woff', 'sub/data.bin', 'font.woff']],
  // SKILL.md and style.css read as text, so their absence (a link the walk passes over) is not "not text".
  ['nothing collected: files the tree read as text are still not named', [], ['assets/logo.png', 'assets/fonts/body.woff', 'sub/data.bin', 'font.woff', 'LICENSE']],
  ['all collected', ['assets/logo.png', 'assets/fonts/body.woff', 'sub/data.bin', 'font.woff', 'LICENSE'], []],
])('%s', (_, collected, expected) => {
  expect(unsyncedFiles(TREE, collected)).toEqual(expected)
})

test('an empty folder, or one the tree did not open, names nothing', () => {
  expect(unsyncedFiles(dir('notes'), [])).toEqual([])
  expect(unsyncedFiles({ name: 'notes', is_dir: true, children: null, content: null }, [])).toEqual([])
})
