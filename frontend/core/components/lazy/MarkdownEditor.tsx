// The Markdown editor is about half of everything the front end imports: views take it from here,
// so it loads with the first view that shows it and never with the shell.
import { lazy, Suspense, type ComponentProps } from 'react'
import { SafeMarkdown } from '../FilePreview'
import { Spinner } from '../ui/spinner'

const Editor = lazy(() => import('@uiw/react-md-editor'))

export type MarkdownEditorProps = ComponentProps<typeof Editor>

// The editor's own preview runs raw HTML and keeps every link; any preview it shows goes through
// the sanitised renderer instead.
const safePreview = (source: string) => <SafeMarkdown>{source}</SafeMarkdown>

export function MarkdownEditor(props: MarkdownEditorProps) {
  return (
    <Suspense
      fallback={
        <div className="flex h-40 items-center justify-center text-xl text-muted-foreground">
          <Spinner />
        </div>
      }
    >
      <Editor {...props} components={{ ...props.components, preview: safePreview }} />
    </Suspense>
  )
}
