import { lazy, Suspense, useMemo, type ReactNode } from 'react'
import Markdown, { type Components } from 'react-markdown'
import { useTranslation } from 'react-i18next'
import { isMarkdownFile, languageForFile } from './fileLanguage'

const CodeHighlight = lazy(() => import('./CodeHighlight'))

export { isMarkdownFile, languageForFile }

export interface FilePreviewProps {
  filename: string
  content?: string
}

function Highlighted(props: { code: string; language: string; lineNumbers?: boolean; lineHeight?: string }) {
  // Until the highlighter has loaded, the plain text stands in its place.
  const fallback = (
    <pre className="m-0 whitespace-pre rounded-md bg-[#282c34] p-4 text-xs text-[#abb2bf]">{props.code}</pre>
  )
  return (
    <Suspense fallback={fallback}>
      <CodeHighlight
        code={props.code}
        language={props.language}
        lineNumbers={props.lineNumbers}
        customStyle={props.lineHeight ? { lineHeight: props.lineHeight } : undefined}
      />
    </Suspense>
  )
}

// Markdown from outside: raw HTML is shown as text, never rendered (react-markdown has no raw-HTML
// plug-in), and only web and mail links survive; images keep http(s) or data addresses.
export function safeUrl(url: string, key: string): string {
  const trimmed = url.trim()
  if (/^(https?:|mailto:)/i.test(trimmed)) return trimmed
  if (key === 'src' && /^data:image\//i.test(trimmed)) return trimmed
  if (trimmed.startsWith('#')) return trimmed
  return ''
}

const markdownComponents: Components = {
  code({ className, children }) {
    const match = /language-(\w+)/.exec(className ?? '')
    if (match) {
      return <Highlighted code={String(children).replace(/\n$/, '')} language={match[1]} />
    }
    return <code className="px-1.5 py-0.5 bg-secondary rounded text-sm font-mono">{children as ReactNode}</code>
  },
  h1: ({ children }) => <h1 className="text-xl font-bold mt-4 mb-2 text-foreground">{children}</h1>,
  h2: ({ children }) => <h2 className="text-lg font-bold mt-3 mb-2 text-foreground">{children}</h2>,
  h3: ({ children }) => <h3 className="text-base font-bold mt-2 mb-1 text-foreground">{children}</h3>,
  p: ({ children }) => <p className="mb-2 text-foreground leading-relaxed">{children}</p>,
  ul: ({ children }) => <ul className="list-disc list-inside mb-2 text-foreground">{children}</ul>,
  ol: ({ children }) => <ol className="list-decimal list-inside mb-2 text-foreground">{children}</ol>,
  li: ({ children }) => <li className="mb-1">{children}</li>,
  blockquote: ({ children }) => (
    <blockquote className="border-l-4 border-border pl-4 italic text-muted-foreground my-2">{children}</blockquote>
  ),
  a: ({ href, children }) => (
    <a href={href} className="text-blue-500 hover:underline" target="_blank" rel="noopener noreferrer">
      {children}
    </a>
  ),
  hr: () => <hr className="border-border my-4" />,
}

export interface SafeMarkdownProps {
  children: string
  className?: string
  components?: Components
}

/** Renders Markdown from the catalog, other users or the server: no raw HTML, only safe links. */
export function SafeMarkdown({ children, className, components }: SafeMarkdownProps) {
  const merged = useMemo(() => (components ? { ...markdownComponents, ...components } : markdownComponents), [components])
  const body = (
    <Markdown components={merged} urlTransform={safeUrl}>
      {children}
    </Markdown>
  )
  return className ? <div className={className}>{body}</div> : body
}

export function FilePreview({ filename, content }: FilePreviewProps) {
  const language = useMemo(() => languageForFile(filename), [filename])
  const markdown = useMemo(() => isMarkdownFile(filename), [filename])
  const { t } = useTranslation()

  if (!content) {
    return <div className="py-8 text-center text-sm text-muted-foreground">{t('common.noContent')}</div>
  }
  // The file is the skill author's document, in whatever language it was written.
  if (markdown) {
    return (
      <div translate="no" className="max-h-[50vh] overflow-auto border border-border p-4">
        <SafeMarkdown>{content}</SafeMarkdown>
      </div>
    )
  }
  return (
    <div className="max-h-[50vh] overflow-auto border border-border">
      <Highlighted code={content} language={language} lineNumbers lineHeight="1.5" />
    </div>
  )
}

export default FilePreview
