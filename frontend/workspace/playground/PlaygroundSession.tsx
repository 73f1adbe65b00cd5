// Runs the coding agent hidden in a pseudo terminal and shows its event stream as a chat.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { MessageSquare } from 'lucide-react'
import { invoke, hostBridge, type PtyHandle } from '@core/bridge'
import { spawnPty } from '@core/pty'
import { useAppStore } from '@core/store'
import { fetchWallet } from '@core/api/authClient'
import { getApiBaseUrl } from '@core/api/buildSettings'
import { Dialog, DialogContent, DialogTitle, Spinner } from '@core/components/ui'
import { cn } from '@core/lib/utils'
import { ClaudeSetupWizard } from '../setup/ClaudeSetupWizard'
import { loginShellLaunch, oversizedArgument } from '../setup/loginShell'
import {
  ArtifactsPanel,
  MarkdownMessage,
  PlaygroundHeader,
  QuestionCard,
  SessionSettingsBar,
  TaskComposer,
  ToolCallCard,
  UserMessage,
} from './ChatParts'
import { activeSkills, buildAgentArgs, buildSkillSystemPrompt, needsTempCopy, projectRootFromSkillPath, tempSkillName } from './agentCommand'
import {
  answerLine,
  answersFor,
  appendMessage,
  applyStreamLine,
  emptyTranscript,
  eventLine,
  finishReply,
  LineSplitter,
  newMessageId,
  type TranscriptState,
} from './stream'
import type { PermissionMode, PlaygroundSkill, QuestionSelection, SkillMode } from './types'
import { useClaudeStatus } from './useClaudeStatus'
import { formatMoney } from '@core/lib/format'

export interface PlaygroundSessionProps {
  skills: PlaygroundSkill[]
  onClose?: () => void
  onInstall?: () => void
  variant?: 'modal' | 'embedded'
  className?: string
}

export function PlaygroundSession({ skills, onClose, onInstall, variant = 'modal', className }: PlaygroundSessionProps) {
  const { t } = useTranslation()
  const isAuthenticated = useAppStore((s) => s.isAuthenticated)
  const { status, loading: statusLoading, refresh, needsSetup } = useClaudeStatus()

  const [transcript, setTranscriptState] = useState<TranscriptState>(emptyTranscript)
  const transcriptRef = useRef<TranscriptState>(emptyTranscript)
  const setTranscript = useCallback((next: TranscriptState) => {
    transcriptRef.current = next
    setTranscriptState(next)
  }, [])

  const [running, setRunning] = useState(false)
  const runningRef = useRef(false)
  const [task, setTask] = useState('')
  const [selectedArtifact, setSelectedArtifact] = useState<string | null>(null)
  const [artifactContent, setArtifactContent] = useState('')
  const [artifactLoading, setArtifactLoading] = useState(false)
  const [artifactError, setArtifactError] = useState<string | null>(null)
  const [showArtifacts, setShowArtifacts] = useState(true)
  const [showSettings, setShowSettings] = useState(false)
  const [permissionMode, setPermissionMode] = useState<PermissionMode>('acceptEdits')
  const [skillMode, setSkillMode] = useState<SkillMode>('native')
  const [workingDirectory, setWorkingDirectory] = useState('')
  const [wizardOpen, setWizardOpen] = useState(false)
  const [walletBalance, setWalletBalance] = useState<number | null>(null)
  const [walletLoading, setWalletLoading] = useState(false)

  // Every run, stop and new session takes a new number; events of an older one are dropped.
  const runIdRef = useRef(0)
  const processRef = useRef<PtyHandle | null>(null)
  const tempFoldersRef = useRef<string[]>([])
  const removalRef = useRef<Promise<void>>(Promise.resolve())
  const splitterRef = useRef(new LineSplitter())
  const artifactRequestRef = useRef(0)
  const greetedRef = useRef(false)
  const endRef = useRef<HTMLDivElement>(null)

  const active = useMemo(() => activeSkills(skills), [skills])
  const activeRef = useRef(active)
  activeRef.current = active

  const setRunningBoth = (on: boolean) => {
    runningRef.current = on
    setRunning(on)
  }

  const removeTempSkills = useCallback((): Promise<void> => {
    const folders = tempFoldersRef.current
    if (folders.length > 0) {
      tempFoldersRef.current = []
      const removal = Promise.all(folders.map((skillPath) => invoke('uninstall_temp_skill', { skillPath }).catch(() => {}))).then(() => {})
      removalRef.current = Promise.all([removalRef.current, removal]).then(() => {})
    }
    return removalRef.current
  }, [])

  const greeting = useCallback(
    (count: number) => ({
      id: newMessageId(),
      type: 'assistant_message' as const,
      content: count === 0 ? t('playground.canRunWithoutSkills') : t('playground.skillsLoaded', { count }),
      isStreaming: false,
    }),
    [t],
  )

  // Once for the life of the view.
  useEffect(() => {
    if (greetedRef.current) return
    greetedRef.current = true
    setTranscript(appendMessage(transcriptRef.current, greeting(activeRef.current.length)))
  }, [greeting, setTranscript])

  // A blank working folder follows the project of the first installed skill that has one.
  useEffect(() => {
    if (workingDirectory.trim() !== '' || active.length === 0) return
    const root = active.map((s) => projectRootFromSkillPath(s.path)).find((r) => r !== '')
    if (root) setWorkingDirectory(root)
  }, [workingDirectory, active])

  // The wizard opens after each check that finds the agent missing or without a key.
  const wasLoading = useRef(statusLoading)
  useEffect(() => {
    if (wasLoading.current && !statusLoading && needsSetup) setWizardOpen(true)
    wasLoading.current = statusLoading
  }, [statusLoading, needsSetup])

  useEffect(() => {
    if (!isAuthenticated) {
      setWalletBalance(null)
      return
    }
    let alive = true
    setWalletLoading(true)
    fetchWallet()
      .then((w) => alive && setWalletBalance(typeof w.balance === 'number' ? w.balance : null))
      .catch((e) => console.error('Failed to fetch wallet:', e))
      .finally(() => alive && setWalletLoading(false))
    return () => {
      alive = false
    }
  }, [isAuthenticated])

  const openWallet = useCallback(() => {
    void hostBridge.open(`${getApiBaseUrl()}/web/account/developer`).catch(() => {})
  }, [])

  const handleStreamLine = useCallback(
    (line: string) => {
      const { state, effects } = applyStreamLine(transcriptRef.current, line)
      if (state !== transcriptRef.current) setTranscript(state)
      for (const effect of effects) {
        if (effect.kind === 'unhandled') console.log('Non-JSON output:', effect.line)
        else
          useAppStore.getState().showToast(t('playground.insufficientBalanceToast', { minimum: effect.minimum }), 'error', {
            actionLabel: t('playground.topUpAction'),
            onAction: openWallet,
            duration: 6000,
          })
      }
    },
    [openWallet, setTranscript, t],
  )

  // 127 and 126 are the shell's codes for a program it could not find or not run.
  const exitText = useCallback(
    (code: number) =>
      code === 127
        ? t('playground.agentNotFound', { code })
        : code === 126
          ? t('playground.agentNotExecutable', { code })
          : t('playground.processExited', { code }),
    [t],
  )

  const endRun = useCallback(
    (exitCode: number | null) => {
      const rest = eventLine(splitterRef.current.flush())
      if (rest) handleStreamLine(rest)
      processRef.current = null
      setRunningBoth(false)
      let state: TranscriptState = { ...transcriptRef.current, pendingQuestion: null }
      const at = state.messages.findIndex((m) => m.id === state.currentReplyId)
      const silent = at < 0 || (state.messages[at].type === 'assistant_message' && state.messages[at].content === '')
      state = finishReply(state)
      if (exitCode !== null && exitCode !== 0 && silent)
        state = appendMessage(state, { id: newMessageId(), type: 'assistant_message', content: exitText(exitCode), isStreaming: false })
      setTranscript(state)
      void removeTempSkills()
    },
    [exitText, handleStreamLine, removeTempSkills, setTranscript],
  )

  const runTask = useCallback(async () => {
    const text = task
    if (text.trim() === '' || runningRef.current) return
    setRunningBoth(true)
    const run = ++runIdRef.current
    const current = () => run === runIdRef.current
    setSelectedArtifact(null)
    setArtifactContent('')
    setArtifactError(null)
    setArtifactLoading(false)
    splitterRef.current.clear()
    setTranscript({ ...transcriptRef.current, artifacts: [], pendingQuestion: null })
    await removeTempSkills()
    if (!current()) return

    const replyId = newMessageId()
    let state = appendMessage(transcriptRef.current, { id: newMessageId(), type: 'user_message', content: text })
    state = appendMessage(state, { id: replyId, type: 'assistant_message', content: '', isStreaming: true })
    setTranscript({ ...state, currentReplyId: replyId })

    try {
      const pairs = await invoke<[string, string][]>('get_claude_env_vars')
      if (!current()) return
      const env = Object.fromEntries(pairs ?? [])
      const skillsNow = activeRef.current
      const prompt = skillMode === 'system' ? buildSkillSystemPrompt(skillsNow) : null
      const argv = buildAgentArgs({ permissionMode, prompt, task: text })
      // Refused before anything is installed or started: the system could not hand it over.
      const oversized = oversizedArgument(argv)
      if (oversized) {
        const sizes = { size: Math.ceil(oversized.bytes / 1024), limit: Math.floor(oversized.limit / 1024) }
        const isPrompt = prompt !== null && oversized.index === argv.indexOf('--system-prompt') + 1
        // A rejection's text, as the host's are.
        throw t(isPrompt ? 'playground.systemPromptTooLarge' : 'playground.taskTooLarge', sizes)
      }
      if (skillMode !== 'system') {
        const now = Date.now()
        // Every installation is waited for, so none lands after the clean-up of a failed start.
        const installs = await Promise.allSettled(
          skillsNow
            .filter(needsTempCopy)
            .map(async (s) => {
              const folder = await invoke<string>('install_temp_skill', { skillName: tempSkillName(s, now), content: s.content })
              if (current()) tempFoldersRef.current.push(folder)
              else void invoke('uninstall_temp_skill', { skillPath: folder }).catch(() => {})
            }),
        )
        if (!current()) return
        const failed = installs.find((r) => r.status === 'rejected')
        if (failed) throw (failed as PromiseRejectedResult).reason
      }
      const dir = workingDirectory.trim()
      const launch = loginShellLaunch(argv, { freshFolder: dir === '' })
      const handle = await spawnPty(launch.file, launch.args, { cols: 120, rows: 40, cwd: dir === '' ? null : dir, env })
      if (!current()) {
        handle.kill()
        return
      }
      processRef.current = handle
      const output = handle.onData((chunk) => {
        if (!current()) return
        for (const line of splitterRef.current.push(chunk)) {
          const ev = eventLine(line)
          if (ev) handleStreamLine(ev)
        }
      })
      handle.onExit(({ exitCode }) => {
        output.dispose()
        if (current()) endRun(exitCode)
      })
    } catch (e) {
      if (!current()) return
      let next = finishReply(transcriptRef.current)
      next = appendMessage(next, { id: newMessageId(), type: 'assistant_message', content: t('playground.failedToStart', { error: String(e) }), isStreaming: false })
      setTranscript(next)
      setRunningBoth(false)
      void removeTempSkills()
    } finally {
      setTask('')
    }
  }, [endRun, handleStreamLine, permissionMode, removeTempSkills, setTranscript, skillMode, t, task, workingDirectory])

  const stopTask = useCallback(() => {
    if (!runningRef.current) return
    runIdRef.current += 1
    processRef.current?.kill()
    processRef.current = null
    setRunningBoth(false)
    setTranscript(finishReply({ ...transcriptRef.current, pendingQuestion: null }))
    void removeTempSkills()
  }, [removeTempSkills, setTranscript])

  const startNewSession = useCallback(() => {
    runIdRef.current += 1
    processRef.current?.kill()
    processRef.current = null
    setRunningBoth(false)
    splitterRef.current.clear()
    setSelectedArtifact(null)
    setArtifactContent('')
    setArtifactError(null)
    setArtifactLoading(false)
    setTranscript({ ...emptyTranscript, messages: [greeting(activeRef.current.length)] })
  }, [greeting, setTranscript])

  const submitAnswers = useCallback(
    (selection: QuestionSelection) => {
      const pending = transcriptRef.current.pendingQuestion
      const proc = processRef.current
      if (!pending || !proc) return
      const { answers, echo } = answersFor(pending.questions, selection)
      proc.write(answerLine(pending.toolUseId, answers))
      setTranscript({ ...appendMessage(transcriptRef.current, { id: newMessageId(), type: 'user_message', content: echo }), pendingQuestion: null })
    },
    [setTranscript],
  )

  const skipQuestion = useCallback(() => {
    const proc = processRef.current
    if (!proc) return
    proc.write('\n')
    setTranscript({ ...appendMessage(transcriptRef.current, { id: newMessageId(), type: 'user_message', content: t('playground.skipped') }), pendingQuestion: null })
  }, [setTranscript, t])

  const openArtifact = useCallback(async (path: string) => {
    const request = ++artifactRequestRef.current
    setSelectedArtifact(path)
    setArtifactLoading(true)
    setArtifactError(null)
    try {
      const text = await invoke<string>('read_file', { path })
      if (request === artifactRequestRef.current) setArtifactContent(text)
    } catch {
      if (request === artifactRequestRef.current) {
        setArtifactContent('')
        setArtifactError(t('playground.failedToLoadFile'))
      }
    } finally {
      if (request === artifactRequestRef.current) setArtifactLoading(false)
    }
  }, [t])

  // Closing the view ends the agent and removes what it was given.
  useEffect(
    () => () => {
      runIdRef.current += 1
      processRef.current?.kill()
      processRef.current = null
      void removeTempSkills()
    },
    [removeTempSkills],
  )

  useEffect(() => {
    endRef.current?.scrollIntoView?.({ behavior: 'smooth', block: 'end' })
  }, [transcript.messages])

  const walletIsLow = walletBalance !== null && walletBalance < 0.01
  const view = (
    <div className="flex h-full min-h-0 flex-col">
      <PlaygroundHeader
        title={t('playground.title')}
        titleLevel={variant === 'embedded' ? 1 : 2}
        model={transcript.model}
        skillsActiveLabel={t('playground.skillsActive', { count: active.length })}
        setupLabel={t('playground.setupRequired')}
        showSetupWarning={status !== null && !status.claude_code.installed}
        onOpenSetup={() => setWizardOpen(true)}
        showWallet={isAuthenticated && walletBalance !== null}
        walletBalanceText={formatMoney(walletBalance ?? 0)}
        walletIsLow={walletIsLow}
        walletLoading={walletLoading}
        walletTitle={t(walletIsLow ? 'setup.insufficientBalance' : 'setup.balanceInfo')}
        onOpenWallet={openWallet}
        showNewSession={transcript.messages.length > 0}
        onNewSession={startNewSession}
        newSessionTitle={t('playground.newSession')}
        showArtifacts={showArtifacts}
        onToggleArtifacts={() => setShowArtifacts((v) => !v)}
        artifactsTitle={t(showArtifacts ? 'playground.collapsePanel' : 'playground.expandPanel')}
        showSettings={showSettings}
        onToggleSettings={() => setShowSettings((v) => !v)}
        settingsTitle={t('playground.settings')}
        onClose={onClose}
        closeTitle={t('common.close')}
      />
      {showSettings && (
        <SessionSettingsBar
          permissionModes={[
            { value: 'default' as PermissionMode, label: t('playground.askForApproval') },
            { value: 'acceptEdits' as PermissionMode, label: t('playground.autoApproveEdits') },
            { value: 'bypassPermissions' as PermissionMode, label: t('playground.fullAuto') },
          ]}
          skillModes={[
            { value: 'native' as SkillMode, label: t('playground.native') },
            { value: 'system' as SkillMode, label: t('playground.systemPrompt') },
          ]}
          activePermissionMode={permissionMode}
          onPermissionChange={setPermissionMode}
          activeSkillMode={skillMode}
          onSkillModeChange={setSkillMode}
          workingDirectory={workingDirectory}
          onWorkingDirectoryChange={setWorkingDirectory}
          workingDirectoryLabel={t('playground.workingDir')}
          permissionsLabel={t('playground.permissions')}
          skillModeLabel={t('playground.skillMode')}
          workingDirectoryPlaceholder={t('playground.workingDirPlaceholder')}
        />
      )}
      <div className="flex min-h-0 flex-1">
        <div className="min-w-0 flex-1 overflow-y-auto" data-testid="transcript">
          {running && (
            <div className="sticky top-0 z-10 flex items-center justify-center gap-2 bg-background/90 py-1 text-xs text-muted-foreground">
              <Spinner className="text-[10px]" />
              {t('playground.running')}
            </div>
          )}
          <div className="mx-auto max-w-3xl space-y-4 p-4">
            {transcript.messages.length === 0 && (
              <div className="flex flex-col items-center gap-2 py-12 text-center text-muted-foreground">
                <MessageSquare size={32} />
                <p className="text-sm">{t('playground.enterTaskAndRun')}</p>
                <p className="text-xs">{t('playground.claudeShowsActions')}</p>
              </div>
            )}
            {transcript.messages.map((m) =>
              m.type === 'user_message' ? (
                <UserMessage key={m.id} content={m.content} />
              ) : m.type === 'assistant_message' ? (
                <MarkdownMessage key={m.id} content={m.content} isStreaming={m.isStreaming} />
              ) : (
                <ToolCallCard key={m.id} toolName={m.name} preview={m.preview} details={m.details} result={m.result} status={m.status} />
              ),
            )}
            {transcript.pendingQuestion && (
              <QuestionCard key={transcript.pendingQuestion.id} questions={transcript.pendingQuestion.questions} onSubmit={submitAnswers} onSkip={skipQuestion} />
            )}
            <div ref={endRef} />
          </div>
        </div>
        {showArtifacts && (
          <ArtifactsPanel
            artifacts={transcript.artifacts}
            selectedArtifactPath={selectedArtifact}
            onSelectArtifact={(p) => void openArtifact(p)}
            artifactLoading={artifactLoading}
            artifactError={artifactError}
            artifactContent={artifactContent}
            title={t('playground.artifacts')}
            emptyLabel={t('playground.artifactsAppear')}
            loadingLabel={t('common.loading')}
          />
        )}
      </div>
      <TaskComposer
        userTask={task}
        onUserTaskChange={setTask}
        isRunning={running}
        canRun={task.trim() !== ''}
        onRun={() => void runTask()}
        onStop={stopTask}
        runLabel={t('playground.run')}
        stopLabel={t('playground.stop')}
        inputPlaceholder={t('playground.describeTask')}
        poweredByLabel={t('playground.poweredBy', { engine: t('playground.claudeCode') })}
        onClose={onClose}
        closeLabel={t('common.close')}
        onInstall={onInstall}
        installLabel={t('playground.install')}
      />
    </div>
  )

  const wizard = (
    <ClaudeSetupWizard
      isOpen={wizardOpen}
      onClose={() => setWizardOpen(false)}
      onComplete={() => {
        setWizardOpen(false)
        void refresh()
      }}
    />
  )

  if (variant === 'embedded')
    return (
      <>
        <div className={cn('h-full overflow-hidden rounded-[8px] bg-background', className)}>{view}</div>
        {wizard}
      </>
    )
  return (
    <>
      <Dialog open onOpenChange={(open) => !open && onClose?.()}>
        <DialogContent showClose={false} aria-describedby={undefined} className="h-[85vh] max-w-5xl p-0">
          <DialogTitle className="sr-only">{t('playground.title')}</DialogTitle>
          {view}
        </DialogContent>
      </Dialog>
      {wizard}
    </>
  )
}

export default PlaygroundSession
