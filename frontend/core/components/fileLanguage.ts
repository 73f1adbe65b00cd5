// Which files render as Markdown and which Prism grammar highlights the rest.

const EXTENSION_LANGUAGE: Record<string, string> = {
  js: 'javascript',
  jsx: 'jsx',
  ts: 'typescript',
  tsx: 'tsx',
  html: 'html',
  css: 'css',
  scss: 'scss',
  less: 'less',
  json: 'json',
  py: 'python',
  rb: 'ruby',
  go: 'go',
  rs: 'rust',
  java: 'java',
  kt: 'kotlin',
  scala: 'scala',
  php: 'php',
  cs: 'csharp',
  cpp: 'cpp',
  c: 'c',
  h: 'c',
  yaml: 'yaml',
  yml: 'yaml',
  toml: 'toml',
  ini: 'ini',
  xml: 'xml',
  sh: 'bash',
  bash: 'bash',
  zsh: 'bash',
  fish: 'bash',
  ps1: 'powershell',
  md: 'markdown',
  mdx: 'markdown',
  sql: 'sql',
  graphql: 'graphql',
  dockerfile: 'dockerfile',
}

// The text after the last ".", or the whole name when it has none; lower-cased.
function extensionOf(filename: string): string {
  const dot = filename.lastIndexOf('.')
  return (dot === -1 ? filename : filename.slice(dot + 1)).toLowerCase()
}

export function languageForFile(filename: string): string {
  const lower = filename.toLowerCase()
  if (lower === 'dockerfile') return 'dockerfile'
  if (lower === 'makefile') return 'makefile'
  if (lower.endsWith('.cursorrules') || lower.endsWith('.mdc')) return 'markdown'
  return Object.hasOwn(EXTENSION_LANGUAGE, extensionOf(filename)) ? EXTENSION_LANGUAGE[extensionOf(filename)] : 'text'
}

export function isMarkdownFile(filename: string): boolean {
  const ext = extensionOf(filename)
  const lower = filename.toLowerCase()
  return ext === 'md' || ext === 'mdx' || lower.endsWith('.cursorrules') || lower.endsWith('.mdc') || lower === 'skill.md'
}
