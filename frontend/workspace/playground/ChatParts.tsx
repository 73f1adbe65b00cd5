// The playground's presentational pieces: they hold no run logic, only small view state.
import { memo, useState, type ReactNode } from 'react'
import type { Components } from 'react-markdown'
import { useTranslation } from 'react-i18next'
import {
  Check,
  ChevronRight,
  CircleCheck,
  CircleHelp,
  Code,
  Copy,
  Download,
  FileText,
  FolderSearch,
  GitBranch,
  Globe,
  PanelRight,
  PanelRightClose,
  PenLine,
  Play,
  RefreshCw,
  RotateCcw,
  Search,
  Settings2,
  Square,
  Terminal,
  TriangleAlert,
  Wallet,
  Wrench,
  X,
  type LucideIcon,
} from 'lucide-react'
import { Badge, Button, Input, Spinner } from '@core/components/ui'
import { FilePreview, SafeMarkdown, useCodeBlockName } from '@core/components/FilePreview'
import { nodeText } from '@core/components/markdown/SlicedTree'
import { cn } from '@core/lib/utils'
import type { AgentQuestion, PlaygroundArtifact, QuestionSelection } from './types'

export function CopyButton({ text, size = 'md' }: { text: string; size?: 'sm' | 'md' }) {
  const { t } = useTranslation()
  const [copied, setCopied] = useState(false)
  const onClick = async (e: React.MouseEvent) => {
    e.stopPropagation()
    try {
      await navigator.clipboard.writeText(text)
      setCopied(true)
      setTimeout(() => setCopied(false), 2000)
    } catch (err) {
      console.error('Failed to copy:', err)
    }
  }
  const px = size === 'sm' ? 12 : 14
  return (
    <button
      type="button"
      title={t('common.copy')}
      aria-label={t('common.copy')}
      onClick={onClick}
      className={cn(
        'rounded text-muted-foreground hover:text-foreground',
        size === 'sm' ? 'p-1' : 'p-1.5',
        copied && 'bg-green-500/20 text-green-600',
      )}
    >
      {copied ? <Check size={px} /> : <Copy size={px} />}
    </button>
  )
}

export function StreamingCursor() {
  return <span data-testid="streaming-cursor" className="ml-0.5 inline-block h-4 w-2 animate-pulse bg-foreground/70 align-middle" />
}

// `children` is the code as the preview worker highlighted it; `text` what the copy button copies.
// The block scrolls sideways by itself: it takes the focus for the keys to scroll it, and shows its
// copy button then as on hover.
export const CodeBlock = memo(function CodeBlock({ language, text, children }: { language: string; text: string; children: ReactNode }) {
  const name = useCodeBlockName(language === 'text' ? undefined : language)
  return (
    <div className="group relative my-3">
      <div className="vt-code-block !rounded-[8px] !p-4 !text-[13px]" tabIndex={0} role="region" aria-label={name}>
        <code className={`language-${language}`}>{children}</code>
      </div>
      <div className="absolute right-2 top-2 opacity-0 group-focus-within:opacity-100 group-hover:opacity-100">
        <CopyButton text={text} size="sm" />
      </div>
    </div>
  )
})
CodeBlock.displayName = 'CodeBlock'

// Built once: the reply re-renders on every streamed piece.
const replyComponents: Components = {
  p: ({ children }) => <p className="mb-3 leading-relaxed last:mb-0">{children}</p>,
  h1: ({ children }) => <h1 className="mb-3 mt-5 text-xl font-semibold">{children}</h1>,
  h2: ({ children }) => <h2 className="mb-2 mt-4 text-lg font-semibold">{children}</h2>,
  h3: ({ children }) => <h3 className="mb-2 mt-3 text-base font-semibold">{children}</h3>,
  ul: ({ children }) => <ul className="mb-3 ml-5 list-outside list-disc space-y-1">{children}</ul>,
  ol: ({ children }) => <ol className="mb-3 ml-5 list-outside list-decimal space-y-1">{children}</ol>,
  blockquote: ({ children }) => <blockquote className="my-3 border-l-2 border-border pl-4 italic text-muted-foreground">{children}</blockquote>,
  a: ({ href, children }) => (
    <a href={href} target="_blank" rel="noopener noreferrer" className="text-blue-700 dark:text-blue-400 underline">
      {children}
    </a>
  ),
  hr: () => <hr className="my-4 border-border/40" />,
  strong: ({ children }) => <strong className="font-semibold">{children}</strong>,
  em: ({ children }) => <em className="italic">{children}</em>,
  code({ className, children, node }) {
    const language = /language-(\w+)/.exec(className ?? '')?.[1]
    // The worker drops the line break that ends a block with a language; the copy keeps it.
    const text = nodeText(node) + (language ? '\n' : '')
    if (!language && !text.includes('\n')) return <code className="rounded bg-secondary px-1 py-0.5 font-mono text-[13px]">{children as ReactNode}</code>
    return (
      <CodeBlock language={language ?? 'text'} text={text}>
        {language ? (children as ReactNode) : text.replace(/\n$/, '')}
      </CodeBlock>
    )
  },
  pre: ({ children }) => <>{children}</>,
}

export function MarkdownMessage({ content, isStreaming = false }: { content: string; isStreaming?: boolean }) {
  const [hover, setHover] = useState(false)
  if (content === '' && !isStreaming) return null
  if (content === '')
    return (
      <div className="flex justify-start">
        <StreamingCursor />
      </div>
    )
  return (
    // The copy button sits above the reply's top-right corner, clear of its first line: the row's
    // top padding and the gap above it make room for the button's height.
    <div className="flex justify-start pt-3" onMouseEnter={() => setHover(true)} onMouseLeave={() => setHover(false)}>
      <div data-testid="assistant-message" className={cn('relative max-w-[85%] text-sm leading-relaxed', isStreaming && '[&_[data-testid=markdown]>p:last-of-type]:inline')}>
        {hover && !isStreaming && (
          <div className="absolute bottom-full right-0">
            <CopyButton text={content} />
          </div>
        )}
        <SafeMarkdown components={replyComponents} gfm={false}>{content}</SafeMarkdown>
        {isStreaming && <StreamingCursor />}
      </div>
    </div>
  )
}

export function UserMessage({ content }: { content: string }) {
  return (
    <div className="flex justify-end">
      <div data-testid="user-message" className="max-w-[80%] whitespace-pre-wrap break-words rounded-[16px] bg-secondary px-4 py-2 text-sm">
        {content}
      </div>
    </div>
  )
}

const TOOL_ICONS: Record<string, LucideIcon> = {
  Read: FileText,
  Write: PenLine,
  Edit: PenLine,
  Bash: Terminal,
  Grep: Search,
  Glob: FolderSearch,
  WebFetch: Globe,
  Task: GitBranch,
  Skill: Code,
}

export function toolIcon(name: string): LucideIcon {
  return TOOL_ICONS[name] ?? Wrench
}

export interface ToolCallCardProps {
  toolName: string
  preview: string
  details: string
  result?: string
  status: 'running' | 'completed'
}

export const ToolCallCard = memo(function ToolCallCard({ toolName, preview, details, result, status }: ToolCallCardProps) {
  const { t } = useTranslation()
  const [open, setOpen] = useState(false)
  const Icon = toolIcon(toolName)
  return (
    <div data-testid="tool-call" data-status={status} className="text-[13px]">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="flex w-full items-center gap-2 rounded-[8px] border border-border-light bg-secondary px-3 py-2 text-left"
      >
        <ChevronRight size={14} className={cn('shrink-0 transition-transform', open && 'rotate-90')} />
        {status === 'running' ? <Spinner className="text-[10px]" /> : <CircleCheck size={14} className="shrink-0 text-green-600" />}
        <Icon size={14} className="shrink-0" />
        <span className="font-medium">{toolName}</span>
        <span className="min-w-0 flex-1 truncate text-muted-foreground">{preview}</span>
      </button>
      {open && (
        <div className="space-y-2 border-x border-b border-border/40 px-3 py-2">
          <div>
            {t('toolCall.status')}:{' '}
            <span className={status === 'running' ? 'text-muted-foreground' : 'text-green-600'}>
              {t(status === 'running' ? 'toolCall.running' : 'toolCall.completed')}
            </span>
          </div>
          {details && (
            <div>
              <div className="text-[11px] uppercase tracking-wider text-muted-foreground">{t('toolCall.input')}</div>
              <pre className="max-h-40 overflow-auto whitespace-pre rounded bg-secondary p-2 font-mono text-xs">{details}</pre>
            </div>
          )}
          {result && (
            <div>
              <div className="text-[11px] uppercase tracking-wider text-muted-foreground">{t('toolCall.output')}</div>
              <pre className="max-h-40 overflow-auto whitespace-pre-wrap break-words rounded bg-secondary p-2 font-mono text-xs">{result}</pre>
            </div>
          )}
        </div>
      )}
    </div>
  )
})

export function nextSelection(selection: QuestionSelection, index: number, label: string, multi: boolean): QuestionSelection {
  const current = selection[index] ?? []
  if (!multi) return { ...selection, [index]: [label] }
  return { ...selection, [index]: current.includes(label) ? current.filter((l) => l !== label) : [...current, label] }
}

export function QuestionCard({
  questions,
  onSubmit,
  onSkip,
}: {
  questions: AgentQuestion[]
  onSubmit: (selection: QuestionSelection) => void
  onSkip: () => void
}) {
  const { t } = useTranslation()
  const [selection, setSelection] = useState<QuestionSelection>({})
  return (
    <div data-testid="question-card" className="space-y-3 rounded-[8px] border border-border-light p-4">
      <div className="flex items-center gap-2 text-sm font-medium">
        <CircleHelp size={16} />
        {t('questionCard.needsInput')}
      </div>
      {questions.map((q, i) => (
        <div key={i} className="space-y-2">
          <div className="text-sm font-medium">{q.question}</div>
          {(q.options ?? []).map((o, j) => {
            const chosen = (selection[i] ?? []).includes(o.label)
            return (
              <button
                key={j}
                type="button"
                aria-pressed={chosen}
                onClick={() => setSelection((s) => nextSelection(s, i, o.label, q.multiSelect))}
                className={cn('flex w-full items-start gap-2 rounded-[6px] px-3 py-2 text-left text-sm', chosen ? 'bg-foreground text-background' : 'bg-secondary/50')}
              >
                {chosen && <Check size={14} className="mt-0.5 shrink-0" />}
                <span>
                  <span className="block font-medium">{o.label}</span>
                  {o.description && <span className="block text-xs opacity-80">{o.description}</span>}
                </span>
              </button>
            )
          })}
        </div>
      ))}
      <div className="flex gap-2">
        <Button size="sm" disabled={Object.keys(selection).length === 0} onClick={() => onSubmit(selection)}>
          {t('questionCard.submit')}
        </Button>
        <Button size="sm" variant="secondary" onClick={onSkip}>
          {t('questionCard.skip')}
        </Button>
      </div>
    </div>
  )
}

export interface PlaygroundHeaderProps {
  title: string
  /** 1 where the header heads its page, 2 (the default) inside a dialog. */
  titleLevel?: 1 | 2
  model: string | null
  skillsActiveLabel: string
  setupLabel: string
  showSetupWarning: boolean
  onOpenSetup: () => void
  showWallet: boolean
  walletBalanceText: string
  walletIsLow: boolean
  walletLoading: boolean
  walletTitle: string
  onOpenWallet: () => void
  showNewSession: boolean
  onNewSession: () => void
  newSessionTitle: string
  showArtifacts: boolean
  onToggleArtifacts: () => void
  artifactsTitle: string
  showSettings: boolean
  onToggleSettings: () => void
  settingsTitle: string
  onClose?: () => void
  closeTitle?: string
}

const iconButton = 'flex h-8 w-8 items-center justify-center rounded-[6px] hover:bg-secondary'

export function PlaygroundHeader(p: PlaygroundHeaderProps) {
  return (
    <div className="flex items-center justify-between gap-4 border-b border-border-light px-4 py-2">
      <div className="min-w-0">
        {p.titleLevel === 1 ? <h1 className="text-base font-semibold">{p.title}</h1> : <h2 className="text-base font-semibold">{p.title}</h2>}
        <div className="flex flex-wrap items-center gap-2">
          {p.model && (
            <Badge variant="secondary" className="text-[11px]">
              {p.model}
            </Badge>
          )}
          <span className="text-[11px] text-muted-foreground">{p.skillsActiveLabel}</span>
          {p.showSetupWarning && (
            <button type="button" onClick={p.onOpenSetup} className="flex items-center gap-1 rounded bg-amber-500/15 px-2 py-0.5 text-[11px] text-amber-800 dark:text-amber-400">
              <TriangleAlert size={12} />
              {p.setupLabel}
            </button>
          )}
          {p.showWallet && (
            <button
              type="button"
              title={p.walletTitle}
              onClick={p.onOpenWallet}
              data-testid="wallet-button"
              className={cn(
                'flex items-center gap-1 rounded px-2 py-0.5 text-[11px]',
                p.walletIsLow ? 'bg-red-500/15 text-red-700 dark:text-red-400' : 'bg-green-500/15 text-green-800 dark:text-green-400',
              )}
            >
              <Wallet size={12} />
              {p.walletBalanceText}
              {p.walletLoading && <RefreshCw size={10} className="animate-spin" />}
            </button>
          )}
        </div>
      </div>
      <div className="flex items-center gap-1">
        {p.showNewSession && (
          <button type="button" title={p.newSessionTitle} aria-label={p.newSessionTitle} onClick={p.onNewSession} className={iconButton}>
            <RotateCcw size={16} />
          </button>
        )}
        <button
          type="button"
          title={p.artifactsTitle}
          aria-label={p.artifactsTitle}
          onClick={p.onToggleArtifacts}
          className={cn(iconButton, p.showArtifacts && 'bg-secondary')}
        >
          {p.showArtifacts ? <PanelRightClose size={16} /> : <PanelRight size={16} />}
        </button>
        <button
          type="button"
          title={p.settingsTitle}
          aria-label={p.settingsTitle}
          aria-pressed={p.showSettings}
          onClick={p.onToggleSettings}
          className={cn(iconButton, p.showSettings && 'bg-secondary')}
        >
          <Settings2 size={16} />
        </button>
        {p.onClose && (
          <button type="button" aria-label={p.closeTitle ?? 'Close'} onClick={p.onClose} className={iconButton}>
            <X size={16} />
          </button>
        )}
      </div>
    </div>
  )
}

export interface ModeEntry<T extends string> {
  value: T
  label: string
}

export function SessionSettingsBar<P extends string, S extends string>(p: {
  permissionModes: ModeEntry<P>[]
  skillModes: ModeEntry<S>[]
  activePermissionMode: P
  onPermissionChange: (v: P) => void
  activeSkillMode: S
  onSkillModeChange: (v: S) => void
  workingDirectory: string
  onWorkingDirectoryChange: (v: string) => void
  workingDirectoryLabel: string
  permissionsLabel: string
  skillModeLabel: string
  workingDirectoryPlaceholder: string
}) {
  const row = (label: string, body: ReactNode) => (
    <div className="flex items-center gap-2">
      <span className="w-24 shrink-0 text-xs text-muted-foreground">{label}</span>
      <div className="flex min-w-0 flex-1 flex-wrap gap-1">{body}</div>
    </div>
  )
  const choices = <T extends string>(modes: ModeEntry<T>[], active: T, on: (v: T) => void) =>
    modes.map((m) => (
      <Button key={m.value} size="sm" variant={m.value === active ? 'default' : 'secondary'} aria-pressed={m.value === active} onClick={() => on(m.value)} className="h-7">
        {m.label}
      </Button>
    ))
  return (
    <div data-testid="session-settings" className="space-y-2 border-b border-border-light bg-secondary/30 px-4 py-3">
      {row(p.permissionsLabel, choices(p.permissionModes, p.activePermissionMode, p.onPermissionChange))}
      {row(p.skillModeLabel, choices(p.skillModes, p.activeSkillMode, p.onSkillModeChange))}
      {row(
        p.workingDirectoryLabel,
        <Input
          aria-label={p.workingDirectoryLabel}
          value={p.workingDirectory}
          placeholder={p.workingDirectoryPlaceholder}
          onChange={(e) => p.onWorkingDirectoryChange(e.target.value)}
          className="h-7 text-[11px]"
        />,
      )}
    </div>
  )
}

export function artifactFileName(path: string): string {
  const name = path.slice(path.lastIndexOf('/') + 1)
  return name === '' ? path : name
}

export function ArtifactsPanel(p: {
  artifacts: PlaygroundArtifact[]
  selectedArtifactPath: string | null
  onSelectArtifact: (path: string) => void
  artifactLoading: boolean
  artifactError: string | null
  artifactContent: string
  title: string
  emptyLabel: string
  loadingLabel: string
}) {
  return (
    <aside data-testid="artifacts-panel" className="flex w-80 shrink-0 flex-col border-l border-border-light bg-secondary/20">
      <div className="flex items-center gap-2 border-b border-border-light px-3 py-2 text-sm font-medium">
        <FileText size={14} />
        {p.title}
        <Badge variant="secondary">{p.artifacts.length}</Badge>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto p-2">
        {p.artifacts.length === 0 ? (
          <p className="py-6 text-center text-xs text-muted-foreground">{p.emptyLabel}</p>
        ) : (
          p.artifacts.map((a) => (
            <button
              key={a.path}
              type="button"
              title={a.path}
              onClick={() => p.onSelectArtifact(a.path)}
              className={cn('block w-full rounded px-2 py-1.5 text-left', a.path === p.selectedArtifactPath ? 'bg-foreground text-background' : 'hover:bg-secondary')}
            >
              <span className="block truncate text-xs font-medium">{artifactFileName(a.path)}</span>
              <span className="block text-[10px] opacity-70">{a.toolName}</span>
            </button>
          ))
        )}
        {p.selectedArtifactPath !== null && (
          <div className="mt-2">
            {p.artifactLoading ? (
              <div className="flex items-center gap-2 text-xs text-muted-foreground">
                <Spinner className="text-[10px]" />
                {p.loadingLabel}
              </div>
            ) : p.artifactError ? (
              <p className="text-xs text-red-600">{p.artifactError}</p>
            ) : (
              <FilePreview filename={artifactFileName(p.selectedArtifactPath)} content={p.artifactContent} />
            )}
          </div>
        )}
      </div>
    </aside>
  )
}

export function TaskComposer(p: {
  userTask: string
  onUserTaskChange: (v: string) => void
  isRunning: boolean
  canRun: boolean
  onRun: () => void
  onStop: () => void
  runLabel: string
  stopLabel: string
  inputPlaceholder: string
  poweredByLabel: string
  onClose?: () => void
  closeLabel?: string
  onInstall?: () => void
  installLabel?: string
}) {
  return (
    <div className="border-t border-border-light px-4 py-3">
      <div className="mx-auto max-w-3xl space-y-2">
        <div className="flex items-center gap-2 rounded-xl p-2 shadow-middle has-[input:focus-visible]:ring-2 has-[input:focus-visible]:ring-foreground">
          <input
            aria-label={p.inputPlaceholder}
            value={p.userTask}
            placeholder={p.inputPlaceholder}
            disabled={p.isRunning}
            onChange={(e) => p.onUserTaskChange(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
                e.preventDefault()
                if (!p.isRunning) p.onRun()
              }
            }}
            className="min-w-0 flex-1 bg-transparent px-2 text-sm outline-none"
          />
          {p.isRunning ? (
            <Button size="sm" onClick={p.onStop} className="bg-red-600 text-white">
              <Square size={14} />
              {p.stopLabel}
            </Button>
          ) : (
            <Button size="sm" onClick={p.onRun} disabled={!p.canRun}>
              <Play size={14} />
              {p.runLabel}
            </Button>
          )}
        </div>
        <div className="flex items-center justify-between text-xs text-muted-foreground">
          <span>{p.poweredByLabel}</span>
          <div className="flex gap-2">
            {p.onClose && (
              <Button size="sm" variant="ghost" onClick={p.onClose}>
                {p.closeLabel ?? 'Close'}
              </Button>
            )}
            {p.onInstall && (
              <Button size="sm" onClick={p.onInstall} className="bg-green-600 text-white">
                <Download size={14} />
                {p.installLabel ?? 'Install'}
              </Button>
            )}
          </div>
        </div>
      </div>
    </div>
  )
}
