import { useCallback, useEffect, useRef, useState } from 'react'
import { Archive, ArrowLeftRight, Cloud, Download, ExternalLink, Eye, EyeOff, FolderOpen, History, RefreshCw, Upload } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { getApiBaseUrl } from '@core/api/buildSettings'
import { listUserSkills, type UserSkill } from '@core/api/contentApi'
import { hostBridge, invoke } from '@core/bridge'
import { Button } from '@core/components/ui'
import { VirtualGrid } from '@core/components/virtualWindow'
import { cn } from '@core/lib/utils'
import { useAppStore } from '@core/store'
import { SyncStatusBadge } from './badges'
import { checkLocalSyncState, collectFiles, findLocalCopy, folderFor, holdsSkill, slugNamesFolder, syncedAtNow, type LocalSyncState } from './localCopy'
import { exportSkillArchive, getSkillVersions, pullSkill, pushSkill, wirePath, type PullReply, type SkillVersion, type SyncFile, type SyncMeta } from './syncClient'
import { VersionDiffDialog } from './VersionDiffDialog'
import { VersionHistoryDialog } from './VersionHistoryDialog'
import { formatDate } from '@core/lib/format'
import { categoryLabel } from '@core/components/SkillCard'

type Action = 'pull' | 'push' | 'compare' | 'export'

type ListedSkill = UserSkill

// An error object's message; otherwise (a command's bare text) the action's own text.
const messageOf = (e: unknown, fixed: string) => (e instanceof Error && e.message ? e.message : fixed)

function metaFor(skill: ListedSkill, version: number): SyncMeta {
  return { skill_id: skill.id, skill_slug: skill.slug, version, synced_at: syncedAtNow(), platform_url: `${getApiBaseUrl()}/skills/${encodeURIComponent(skill.slug)}` }
}

// The write removes every file of the folder that the reply does not name, so a reply without a
// top-level SKILL.md (an empty one above all) would wipe the copy: it is refused before anything is touched.
function filesToWrite(reply: PullReply, refusal: string): SyncFile[] {
  const files: unknown = reply?.files
  if (!Array.isArray(files) || !files.some((f: Partial<SyncFile> | null) => typeof f?.filepath === 'string' && wirePath(f.filepath) === 'SKILL.md')) {
    throw new Error(refusal)
  }
  return files as SyncFile[]
}

// Status checks under way at once.
const CHECKS_AT_ONCE = 100

export function MySkillsPage() {
  const { t } = useTranslation()
  const isAuthenticated = useAppStore((s) => s.isAuthenticated)
  const accessToken = useAppStore((s) => s.accessToken)
  const tools = useAppStore((s) => s.tools)
  const showToast = useAppStore((s) => s.showToast)

  const [skills, setSkills] = useState<ListedSkill[]>([])
  const [loading, setLoading] = useState(true)
  const [localStates, setLocalStates] = useState<Record<string, LocalSyncState>>({})
  const [actions, setActions] = useState<Record<string, Action>>({})
  const [historySkill, setHistorySkill] = useState<ListedSkill | null>(null)
  // `run` tells comparisons apart, so each one opens a dialog of its own from the default pair.
  const [comparison, setComparison] = useState<{ skillId: string; versions: SkillVersion[]; run: number } | null>(null)
  const comparisonRuns = useRef(0)

  // Handlers read the newest list and states, not those of the render that made them.
  const latest = useRef({ skills, localStates, tools })
  latest.current = { skills, localStates, tools }

  const loadUserSkills = useCallback(async () => {
    const token = useAppStore.getState().accessToken
    if (!useAppStore.getState().isAuthenticated || !token) return
    setLoading(true)
    try {
      const list = await listUserSkills(token, (reply) => console.log('[MySkills] listUserSkills raw response:', reply))
      console.log('[MySkills] parsed skills:', list.length)
      setSkills(list)
    } catch (e) {
      console.error('[MySkills] Failed to load skills:', e)
      useAppStore.getState().showToast(messageOf(e, 'Failed to load skills'), 'error')
    } finally {
      setLoading(false)
    }
  }, [])

  useEffect(() => {
    void loadUserSkills()
  }, [isAuthenticated, accessToken, loadUserSkills])

  // Only the check started last for a skill may set its state: an older one that ends
  // later (a reload's check overtaken by the one after a pull) would show a stale status.
  const checks = useRef(new Map<string, number>())
  // States that land together enter the map in one update: one each would copy the whole map
  // again for every skill of a long list.
  const landed = useRef(new Map<string, LocalSyncState>())
  const flush = useRef<ReturnType<typeof setTimeout> | null>(null)
  useEffect(() => () => clearTimeout(flush.current ?? undefined), [])
  const refreshState = useCallback(async (skill: ListedSkill) => {
    const ticket = (checks.current.get(skill.id) ?? 0) + 1
    checks.current.set(skill.id, ticket)
    const state = await checkLocalSyncState(skill, latest.current.tools)
    if (checks.current.get(skill.id) !== ticket) return
    landed.current.set(skill.id, state)
    flush.current ??= setTimeout(() => {
      flush.current = null
      const batch = Object.fromEntries(landed.current)
      landed.current.clear()
      setLocalStates((prev) => ({ ...prev, ...batch }))
    }, 0)
  }, [])

  // A long list's checks run a hundred at a time: thousands at once flood the bridge, and the
  // window draws no frame until the host has answered them all.
  useEffect(() => {
    if (skills.length === 0 || tools.length === 0) return
    let next = 0
    let stopped = false
    const lane = async () => {
      while (!stopped && next < skills.length) await refreshState(skills[next++]).catch(() => {})
    }
    for (let i = 0; i < CHECKS_AT_ONCE; i++) void lane()
    return () => {
      stopped = true
    }
  }, [skills, tools, refreshState])

  const begin = (id: string, action: Action) => setActions((prev) => ({ ...prev, [id]: action }))
  const end = (id: string) =>
    setActions((prev) => {
      const { [id]: _, ...rest } = prev
      return rest
    })

  const pull = async (skill: ListedSkill) => {
    begin(skill.id, 'pull')
    try {
      if (!slugNamesFolder(skill.slug)) throw new Error('Pull failed')
      const state = latest.current.localStates[skill.id]
      if (state?.syncStatus === 'local_changes' || state?.syncStatus === 'conflict' || state?.syncStatus === 'unknown') {
        if (!(await hostBridge.confirm(t('mySkills.confirmPullOverLocal', { name: skill.name })))) return
      }
      const reply = await pullSkill(skill.id)
      const files = filesToWrite(reply, t('mySkills.replyWithoutSkillMd', { name: skill.name }))
      // The copy is the one brought up to date (looked up again: the last check may not have
      // ended, or the folder may have moved); without one, the first tool's folder.
      let target = (await findLocalCopy(skill, latest.current.tools))?.path
      if (!target) {
        const tool = latest.current.tools.find((x) => x.skills_path)
        if (!tool) {
          showToast(t('mySkills.noToolsForPull'), 'error')
          return
        }
        target = folderFor(tool, skill.slug)
        const occupied = await invoke<boolean>('check_path_exists', { path: target })
        if (occupied && !(await holdsSkill(target, skill.id))) {
          if (!(await hostBridge.confirm(t('mySkills.confirmReplaceFolder', { path: target, name: skill.name })))) return
        }
      }
      await invoke('write_synced_files', { path: target, files })
      const version = typeof reply.version === 'number' ? reply.version : skill.currentVersion
      await invoke('write_sync_meta', { path: target, meta: metaFor(skill, version) })
      showToast(t('mySkills.pullSuccess', { name: skill.name }), 'success')
      void refreshState(skill)
    } catch (e) {
      showToast(messageOf(e, 'Pull failed'), 'error')
    } finally {
      end(skill.id)
    }
  }

  const push = async (skill: ListedSkill) => {
    const state = latest.current.localStates[skill.id]
    const localPath = state?.localPath
    if (!localPath) return
    begin(skill.id, 'push')
    try {
      if (state.syncStatus === 'remote_changes' || state.syncStatus === 'conflict') {
        if (!(await hostBridge.confirm(t('mySkills.confirmPushOverRemote', { name: skill.name })))) return
      }
      const files = await collectFiles(localPath)
      const reply = (await pushSkill({ skill_id: skill.id, files, change_summary: 'Desktop sync', source: 'desktop' })) as { version?: unknown } | null
      // The server's word on the new version number beats the guess from the list.
      const version = typeof reply?.version === 'number' && Number.isInteger(reply.version) ? reply.version : skill.currentVersion + 1
      await invoke('write_sync_meta', { path: localPath, meta: metaFor(skill, version) })
      showToast(t('mySkills.pushSuccess', { name: skill.name }), 'success')
      void loadUserSkills()
    } catch (e) {
      showToast(messageOf(e, 'Push failed'), 'error')
    } finally {
      end(skill.id)
    }
  }

  const rollback = async (version: number) => {
    const skill = historySkill
    if (!skill) return
    const state = latest.current.localStates[skill.id]
    if (!state?.localPath) {
      showToast(t('mySkills.notSyncedLocally'), 'error')
      return
    }
    try {
      if (state.syncStatus === 'local_changes' || state.syncStatus === 'conflict' || state.syncStatus === 'unknown') {
        if (!(await hostBridge.confirm(t('mySkills.confirmRollbackOverLocal', { name: skill.name, version })))) return
      }
      const reply = await pullSkill(skill.id, version)
      const files = filesToWrite(reply, t('mySkills.replyWithoutSkillMd', { name: skill.name }))
      await invoke('write_synced_files', { path: state.localPath, files })
      await invoke('write_sync_meta', { path: state.localPath, meta: metaFor(skill, version) })
      showToast(t('mySkills.rollbackSuccess', { version }), 'success')
      void refreshState(skill)
    } catch (e) {
      showToast(messageOf(e, 'Rollback failed'), 'error')
    }
  }

  const compare = async (skill: ListedSkill) => {
    begin(skill.id, 'compare')
    try {
      const reply = await getSkillVersions(skill.id)
      setComparison({ skillId: skill.id, versions: reply.versions ?? [], run: ++comparisonRuns.current })
    } catch (e) {
      showToast(messageOf(e, 'Compare failed'), 'error')
    } finally {
      end(skill.id)
    }
  }

  const exportArchive = async (skill: ListedSkill) => {
    begin(skill.id, 'export')
    try {
      const blob = await exportSkillArchive(skill.id)
      const bytes = new Uint8Array(await blob.arrayBuffer())
      const savePath = await hostBridge.pickSavePath({ defaultPath: `${skill.slug}.zip`, filters: [{ name: 'ZIP Archive', extensions: ['zip'] }] })
      if (!savePath) return
      // Bytes as they are: the bridge carries a Uint8Array compactly, a plain array of numbers not.
      await invoke('save_export_file', { data: bytes, savePath })
      showToast(t('mySkills.exportSuccess', { name: skill.name }), 'success')
    } catch (e) {
      showToast(messageOf(e, 'Export failed'), 'error')
    } finally {
      end(skill.id)
    }
  }

  if (!isAuthenticated) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-3 p-8 text-center">
        <Cloud className="h-12 w-12 text-muted-foreground" aria-hidden />
        <h1 className="text-lg font-bold">{t('mySkills.signInTitle')}</h1>
        <p className="max-w-md text-sm text-muted-foreground">{t('mySkills.signInDesc')}</p>
      </div>
    )
  }

  return (
    <div className="flex flex-col gap-6 p-6">
      <header className="flex items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-bold">{t('mySkills.title')}</h1>
          <p className="text-sm text-muted-foreground">{t('mySkills.subtitle')}</p>
        </div>
        <Button variant="outline" size="sm" disabled={loading} onClick={() => void loadUserSkills()}>
          <RefreshCw className={cn('h-4 w-4', loading && 'animate-spin')} aria-hidden />
          {t('common.refresh')}
        </Button>
      </header>

      {skills.length === 0 ? (
        loading ? (
          <p className="text-sm text-muted-foreground">{t('common.loading')}</p>
        ) : (
          <div className="flex flex-col items-center gap-3 py-16 text-center">
            <Cloud className="h-12 w-12 text-muted-foreground" aria-hidden />
            <h2 className="text-lg font-bold">{t('mySkills.noSkills')}</h2>
            <p className="max-w-md text-sm text-muted-foreground">{t('mySkills.noSkillsDesc')}</p>
            <Button onClick={() => void hostBridge.open(`${getApiBaseUrl()}/app/skills`).catch(() => {})}>
              <ExternalLink className="h-4 w-4" aria-hidden />
              {t('mySkills.createOnWeb')}
            </Button>
          </div>
        )
      ) : (
        <VirtualGrid as="ul" items={skills} pitch={CARD_PITCH} className="flex flex-col gap-3">
          {(skill) => (
            <SkillCard
              key={skill.id}
              skill={skill}
              state={localStates[skill.id]}
              action={actions[skill.id]}
              onPull={() => void pull(skill)}
              onPush={() => void push(skill)}
              onCompare={() => void compare(skill)}
              onHistory={() => setHistorySkill(skill)}
              onExport={() => void exportArchive(skill)}
              onRetry={() => void refreshState(skill)}
            />
          )}
        </VirtualGrid>
      )}

      {historySkill && (
        <VersionHistoryDialog
          skillId={historySkill.id}
          skillName={historySkill.name}
          currentVersion={historySkill.currentVersion}
          onClose={() => setHistorySkill(null)}
          onRollback={(version) => void rollback(version)}
        />
      )}
      {comparison && <VersionDiffDialog key={comparison.run} skillId={comparison.skillId} versions={comparison.versions} onClose={() => setComparison(null)} />}
    </div>
  )
}

// Card pitch assumed until the first cards are drawn and measured.
const CARD_PITCH = 110

interface CardProps {
  skill: ListedSkill
  state?: LocalSyncState
  action?: Action
  onPull: () => void
  onPush: () => void
  onCompare: () => void
  onHistory: () => void
  onExport: () => void
  onRetry: () => void
}

// Visibilities the create page offers, whose names the app translates; others show as the server wrote them.
const VISIBILITIES = ['public', 'unlisted', 'private']

const iconButton = 'p-2 text-muted-foreground hover:bg-secondary hover:text-foreground disabled:pointer-events-none disabled:opacity-40'

function SkillCard({ skill, state, action, onPull, onPush, onCompare, onHistory, onExport, onRetry }: CardProps) {
  const { t } = useTranslation()
  const busy = action !== undefined
  const visibility = skill.visibility ?? ''
  const VisibilityIcon = visibility === 'public' ? Eye : EyeOff
  const visibilityClass =
    visibility === 'public'
      ? 'bg-green-100 text-green-800 dark:bg-green-900/30 dark:text-green-400'
      : visibility === 'unlisted'
        ? 'bg-yellow-100 text-yellow-800 dark:bg-yellow-900/30 dark:text-yellow-400'
        : 'bg-gray-100 text-gray-700 dark:bg-gray-800 dark:text-gray-300'
  const changes = state?.compareResult?.has_changes ? state.compareResult : null
  const unsynced = state?.unsyncedFiles ?? []

  return (
    <li className="card flex items-start gap-4 p-4" data-testid="my-skill-card" data-skill-id={skill.id}>
      <div className="min-w-0 flex-1">
        <div className="flex flex-wrap items-center gap-2">
          <h2 className="font-bold">{skill.name}</h2>
          <span className="font-mono text-xs text-muted-foreground" data-testid="current-version">
            v{skill.currentVersion}
          </span>
          {state && <SyncStatusBadge status={state.syncStatus} />}
          {state?.syncStatus === 'unknown' && (
            <button type="button" className="text-xs underline" title={state.error} onClick={onRetry}>
              {t('mySkills.retryStatus')}
            </button>
          )}
          <span className={cn('inline-flex items-center gap-1 px-1.5 py-0.5 text-xs', visibilityClass)}>
            <VisibilityIcon className="h-3 w-3" aria-hidden />
            {VISIBILITIES.includes(visibility) ? t(`create.visibility.${visibility}.label`) : visibility}
          </span>
        </div>
        {skill.description && <p className="truncate text-sm text-muted-foreground">{skill.description}</p>}
        <div className="mt-1 flex flex-wrap items-center gap-3 text-xs text-muted-foreground">
          {skill.category && <span>{categoryLabel(skill.category, t)}</span>}
          <span>{t('mySkills.updated', { date: formatDate(skill.updatedAt ?? skill.updated_at) })}</span>
          {state?.localPath && (
            <button type="button" className="flex items-center gap-1 underline-offset-2 hover:underline" onClick={() => void invoke('open_folder', { path: state.localPath }).catch(() => {})}>
              <FolderOpen className="h-3 w-3" aria-hidden />
              {t('mySkills.openLocal')}
            </button>
          )}
        </div>
        {changes && (
          <p className="mt-1 flex gap-3 text-xs" data-testid="local-changes">
            {changes.added.length > 0 && <span className="text-green-700 dark:text-green-400">+{changes.added.length} {t('mySkills.diff.added')}</span>}
            {changes.modified.length > 0 && <span className="text-yellow-700 dark:text-yellow-400">~{changes.modified.length} {t('mySkills.diff.modified')}</span>}
            {changes.deleted.length > 0 && <span className="text-red-700 dark:text-red-400">-{changes.deleted.length} {t('mySkills.diff.deleted')}</span>}
          </p>
        )}
        {unsynced.length > 0 && (
          <p className="mt-1 text-xs text-muted-foreground" data-testid="unsynced-files">
            {t('mySkills.unsyncedFiles', { files: unsynced.join(', ') })}
          </p>
        )}
      </div>
      <div className="flex shrink-0 items-center gap-1">
        <Button variant="outline" size="sm" title={t('mySkills.pull')} disabled={busy} onClick={onPull}>
          <Download className="h-4 w-4" aria-hidden />
          {action === 'pull' ? '...' : t('mySkills.pull')}
        </Button>
        {state?.localPath && (
          <Button
            variant="outline"
            size="sm"
            title={t('mySkills.push')}
            disabled={busy || state.syncStatus === 'in_sync' || state.syncStatus === 'unknown'}
            onClick={onPush}
          >
            <Upload className="h-4 w-4" aria-hidden />
            {action === 'push' ? '...' : t('mySkills.push')}
          </Button>
        )}
        <button type="button" className={iconButton} title={t('mySkills.compare')} aria-label={t('mySkills.compare')} disabled={busy} onClick={onCompare}>
          <ArrowLeftRight className="h-4 w-4" aria-hidden />
        </button>
        <button type="button" className={iconButton} title={t('mySkills.viewHistory')} aria-label={t('mySkills.viewHistory')} onClick={onHistory}>
          <History className="h-4 w-4" aria-hidden />
        </button>
        <button type="button" className={iconButton} title={t('mySkills.exportGit')} aria-label={t('mySkills.exportGit')} disabled={busy} onClick={onExport}>
          <Archive className="h-4 w-4" aria-hidden />
        </button>
      </div>
    </li>
  )
}

export default MySkillsPage
