// The Markdown editor is about half of everything the front end imports: views take it from here,
// so it loads with the first view that shows it and never with the shell.
import { cloneElement, isValidElement, lazy, Suspense, useId, type ComponentProps, type ReactElement } from 'react'
import { useTranslation } from 'react-i18next'
import type { TFunction } from 'i18next'
import type { ICommand } from '@uiw/react-md-editor/nohighlight'
import { SafeMarkdown } from '../FilePreview'
import { Spinner } from '../ui/spinner'

const Editor = lazy(() => import('./ColouredEditor'))

export type MarkdownEditorProps = ComponentProps<typeof Editor>

// The editor's own preview runs raw HTML and keeps every link; any preview it shows goes through
// the sanitised renderer instead.
const safePreview = (source: string) => <SafeMarkdown>{source}</SafeMarkdown>

/**
 * A toolbar command with our texts: its tooltip and accessible name from `markdownEditor.<name>`
 * ("unordered-list" reads `markdownEditor.unorderedList`), and the heading menu's entries named in
 * the interface language. Commands we have no text for keep the editor's own.
 */
export function titledCommand(command: ICommand, t: TFunction): ICommand {
  const key = `markdownEditor.${(command.name ?? '').replace(/-(\w)/g, (_, c: string) => c.toUpperCase())}`
  const titled: ICommand = { ...command }
  const title = command.name && command.buttonProps ? t(key, { defaultValue: '' }) : ''
  if (title) titled.buttonProps = { ...command.buttonProps, title, 'aria-label': title }
  const level = /^heading(\d)$/.exec(command.name ?? '')?.[1]
  const icon = command.icon as ReactElement<{ children?: unknown }> | undefined
  if (level && isValidElement(icon) && typeof icon.props.children === 'string') {
    titled.icon = cloneElement(icon, {}, t('markdownEditor.headingLevel', { level }))
  }
  if (Array.isArray(command.children)) titled.children = command.children.map((child) => titledCommand(child, t))
  return titled
}

export function MarkdownEditor(props: MarkdownEditorProps) {
  const { t } = useTranslation()
  const { commandsFilter, defaultTabEnable } = props
  // The text area keeps Tab for indenting: its description says how to leave it.
  const keysId = useId()
  const describedBy = [props['aria-describedby'], props.textareaProps?.['aria-describedby'], !defaultTabEnable && keysId].filter(Boolean).join(' ')
  return (
    <div className="flex h-full flex-col">
      {!defaultTabEnable && (
        <span id={keysId} className="sr-only">
          {t('markdownEditor.keys')}
        </span>
      )}
      <div className="min-h-0 flex-1">
        <Suspense
          fallback={
            <div className="flex h-40 items-center justify-center text-xl text-muted-foreground">
              <Spinner />
            </div>
          }
        >
          <Editor
            {...props}
            commandsFilter={(command, isExtra) => {
              const kept = commandsFilter ? commandsFilter(command, isExtra) : command
              return kept && titledCommand(kept, t)
            }}
            components={{ ...props.components, preview: safePreview }}
            textareaProps={{ ...props.textareaProps, 'aria-describedby': describedBy || undefined }}
          />
        </Suspense>
      </div>
    </div>
  )
}
