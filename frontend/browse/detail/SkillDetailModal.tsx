import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react'
import * as DialogPrimitive from '@radix-ui/react-dialog'
import { Download, ExternalLink, FileText, Folder, LoaderCircle, Play, Star, Tag, X } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import { hostBridge } from '../../core/bridge'
import { buildRawGitHubUrl } from '../../core/api/github'
import { getRemoteFileContent, getSkillDetail, getSkillFiles } from '../../core/commands'
import { FilePreview } from '../../core/components/FilePreview'
import { ToolSelector } from '../../core/components/ToolSelector'
import { Button, Dialog, DialogContent, DialogTitle } from '../../core/components/ui'
import { cn } from '../../core/lib/utils'
import { useAppStore } from '../../core/store'
import type { CatalogSkill, SkillFilesReply } from '../../core/types'
import { collectFilePaths, FileTreeNode, isUsableTree, type SkillTreeNode } from './FileTreeNode'
import { RelatedSkills } from './RelatedSkills'
import { isSafeRelativePath, noticeText, runInstall } from './install'
import { withReason } from '../../core/api/installFailure'
import { formatNumber, ONE_DECIMAL } from '../../core/lib/format'
import { categoryLabel } from '../../core/components/SkillCard'

// The playground brings the terminal with it: loaded only when the user tries a skill.
const PlaygroundSession = lazy(() => import('../../workspace/playground/PlaygroundSession').then((m) => ({ default: m.PlaygroundSession })))

export interface SkillDetailModalProps {
  skill: CatalogSkill
  onClose: () => void
}

type Tab = 'overview' | 'files' | 'content'

export function detailRatingClass(rating: string | null | undefined): string {
  switch (rating) {
    case 'A':
      return 'rating-a'
    case 'B':
      return 'rating-b'
    case 'C':
    case 'D':
    case 'E':
      return 'border border-border text-foreground'
    default:
      return 'bg-gray-200 text-gray-700'
  }
}

// The repository host's mark (the icon set carries no brand marks).
function GithubMark({ size = 16 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 16 16" fill="currentColor" aria-hidden="true">
      <path d="M8 0C3.58 0 0 3.58 0 8c0 3.54 2.29 6.53 5.47 7.59.4.07.55-.17.55-.38 0-.19-.01-.82-.01-1.49-2.01.37-2.53-.49-2.69-.94-.09-.23-.48-.94-.82-1.13-.28-.15-.68-.52-.01-.53.63-.01 1.08.58 1.23.82.72 1.21 1.87.87 2.33.66.07-.52.28-.87.51-1.07-1.78-.2-3.64-.89-3.64-3.95 0-.87.31-1.59.82-2.15-.08-.2-.36-1.02.08-2.12 0 0 .67-.21 2.2.82.64-.18 1.32-.27 2-.27.68 0 1.36.09 2 .27 1.53-1.04 2.2-.82 2.2-.82.44 1.1.16 1.92.08 2.12.51.56.82 1.27.82 2.15 0 3.07-1.87 3.75-3.65 3.95.29.25.54.73.54 1.48 0 1.07-.01 1.93-.01 2.2 0 .21.15.46.55.38A8.013 8.013 0 0016 8c0-4.42-3.58-8-8-8z" />
    </svg>
  )
}

// Only a web address goes to the system browser.
function isWebAddress(url: string | null | undefined): url is string {
  if (!url) return false
  try {
    return new URL(url).protocol === 'https:'
  } catch {
    return false
  }
}

export function SkillDetailModal({ skill, onClose }: SkillDetailModalProps) {
  const { t, i18n } = useTranslation()
  const selectedToolIds = useAppStore((s) => s.selectedToolIds)

  const [shown, setShown] = useState<CatalogSkill>(skill)
  const [detailLoading, setDetailLoading] = useState(true)
  const [tab, setTab] = useState<Tab>('overview')
  const [fileReply, setFileReply] = useState<SkillFilesReply | null>(null)
  const [filesLoading, setFilesLoading] = useState(false)
  const [selectedFile, setSelectedFile] = useState<string | null>(null)
  const [previewText, setPreviewText] = useState('')
  const [previewLoading, setPreviewLoading] = useState(false)
  const [ticked, setTicked] = useState<string[]>([])
  const [installing, setInstalling] = useState(false)
  const [confirmOpen, setConfirmOpen] = useState(false)
  const [playgroundOpen, setPlaygroundOpen] = useState(false)

  // The skill whose requests may still change what is shown; replies for another are dropped.
  const shownKey = useRef(skill.slug)
  const installingRef = useRef(false)
  // False once the dialog is gone: an install that ends later still reports, but closes nothing.
  const open = useRef(true)
  useEffect(() => {
    open.current = true
    return () => {
      open.current = false
    }
  }, [])
  const filesRequested = useRef(false)
  const previewRequest = useRef(0)

  const loadDetail = useCallback(
    async (slug: string) => {
      shownKey.current = slug
      setDetailLoading(true)
      try {
        const full = await getSkillDetail(slug)
        if (!full) throw new Error('No skill in the reply')
        if (shownKey.current === slug) setShown(full)
      } catch (e) {
        console.error('Failed to load skill details:', e)
        useAppStore.getState().showToast(t('skillDetail.failedToLoadDetails'), 'error')
      } finally {
        if (shownKey.current === slug) setDetailLoading(false)
      }
    },
    [t],
  )

  useEffect(() => {
    setShown(skill)
    void loadDetail(skill.slug)
    // A new record of the same skill does not reload it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [skill.slug])

  const allPaths = useMemo(() => collectFilePaths(fileReply?.tree as SkillTreeNode[] | undefined), [fileReply])
  const tickedSet = useMemo(() => new Set(ticked), [ticked])

  // The file list: asked for once the "files" tab is shown, not repeated by itself after a failure.
  useEffect(() => {
    if (tab !== 'files') {
      filesRequested.current = false
      return
    }
    if (detailLoading || !shown.id || fileReply || filesLoading || filesRequested.current) return
    filesRequested.current = true
    const key = shownKey.current
    setFilesLoading(true)
    getSkillFiles(shown.id)
      .then((reply) => {
        if (shownKey.current !== key) return
        // A reply without a tree to draw counts as a failed load, never as an empty skill.
        if (!isUsableTree(reply?.tree)) throw new Error('File list reply without a usable tree')
        setFileReply(reply)
        setTicked(collectFilePaths(reply.tree))
      })
      .catch((e) => {
        console.error('Failed to load files:', e)
        useAppStore.getState().showToast(t('skillDetail.failedToLoadFiles'), 'error')
      })
      .finally(() => {
        if (shownKey.current === key) setFilesLoading(false)
      })
  }, [tab, detailLoading, shown.id, fileReply, filesLoading, t])

  const showRelated = (related: CatalogSkill) => {
    setShown(related)
    setFileReply(null)
    setSelectedFile(null)
    setPreviewText('')
    setPreviewLoading(false)
    setTicked([])
    setTab('overview')
    setFilesLoading(false)
    filesRequested.current = false
    previewRequest.current += 1
    void loadDetail(related.slug)
  }

  const selectFile = async (path: string) => {
    if (!fileReply) return
    const request = ++previewRequest.current
    setSelectedFile(path)
    setPreviewText('')
    if (!isSafeRelativePath(path)) {
      console.error('Refused unsafe file path:', path)
      useAppStore.getState().showToast(t('skillDetail.unsafeFilePath', { path }), 'error')
      return
    }
    setPreviewLoading(true)
    try {
      const text = await getRemoteFileContent(buildRawGitHubUrl(fileReply.repo_url, fileReply.branch, path, fileReply.skill_path))
      if (previewRequest.current === request) setPreviewText(text)
    } catch (e) {
      console.error('Failed to load file content:', e)
      useAppStore.getState().showToast(t('skillDetail.failedToLoadContent'), 'error')
    } finally {
      if (previewRequest.current === request) setPreviewLoading(false)
    }
  }

  const toggleCheck = (path: string, isFolder: boolean, children?: SkillTreeNode[]) => {
    setTicked((current) => {
      if (!isFolder) return current.includes(path) ? current.filter((p) => p !== path) : [...current, path]
      const below = collectFilePaths(children ?? [])
      if (below.length === 0) return current
      const has = new Set(current)
      if (below.every((p) => has.has(p))) return current.filter((p) => !below.includes(p))
      return [...current, ...below.filter((p) => !has.has(p))]
    })
  }

  const allTicked = ticked.length === allPaths.length
  const toggleAll = () => setTicked(allTicked ? [] : [...allPaths])

  const install = async () => {
    if (installingRef.current) return
    const { selectedToolIds: toolIds, installTarget, projectPath, showToast } = useAppStore.getState()
    // Preconditions are answered at once, without the busy state.
    const busy = toolIds.length > 0 && !(installTarget === 'project' && !projectPath)
    if (busy) {
      installingRef.current = true
      setInstalling(true)
    }
    try {
      const outcome = await runInstall({ skill: shown, fileReply, ticked, toolIds, target: installTarget, projectPath })
      showToast(withReason(noticeText(t, outcome.notice), outcome.notice.reason), outcome.notice.type)
      if (outcome.installed && open.current) onClose()
    } finally {
      installingRef.current = false
      setInstalling(false)
    }
  }

  const confirmInstall = async () => {
    await install()
    setConfirmOpen(false)
  }

  const openRepository = async () => {
    const url = shown.repo_url
    if (!isWebAddress(url)) return
    try {
      await hostBridge.open(url)
    } catch (e) {
      console.error('Failed to open browser:', e)
    }
  }

  // The related list's Install shows that skill, then asks where to install it.
  const installRelated = (related: CatalogSkill) => {
    showRelated(related)
    setConfirmOpen(true)
  }

  const description = i18n.language === 'zh' && shown.description_zh ? shown.description_zh : shown.description
  const hasRepo = isWebAddress(shown.repo_url)
  const noTools = selectedToolIds.length === 0

  const githubButton = hasRepo && (
    <Button variant="link" className="h-auto px-0" onClick={() => void openRepository()}>
      <GithubMark />
      {t('skillDetail.viewOnGitHub')}
      <ExternalLink size={14} aria-hidden="true" />
    </Button>
  )

  const tabButton = (id: Tab, label: ReactNode) => (
    <button
      type="button"
      aria-pressed={tab === id}
      className={cn(
        'flex items-center gap-1.5 border-b-2 px-4 py-2 text-sm font-medium',
        tab === id ? 'border-foreground text-foreground' : 'border-transparent text-muted-foreground hover:text-foreground',
      )}
      onClick={() => setTab(id)}
    >
      {label}
    </button>
  )

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      {/* Held by its top edge, not centred: switching tabs, opening a folder or loading a preview
          changes its height, and the content under the pointer must not move. Its previews are
          drawn a slice at a time: the shadow goes around the box, so no slice repaints it. */}
      <DialogContent
        showClose={false}
        edgeShadow
        aria-describedby={undefined}
        className="top-[5vh] flex max-h-[90vh] max-w-3xl translate-y-0 flex-col border-2 border-foreground [--vt-edge-border:2px]"
        data-testid="skill-detail"
      >
        <header className="flex items-start gap-3 border-b border-border p-5">
          <div className="min-w-0 flex-1">
            <div className="flex items-center gap-2">
              <DialogTitle className="truncate text-2xl font-bold">{shown.name}</DialogTitle>
              {shown.simple_rating && (
                <span className={cn('shrink-0 px-2 py-0.5 text-sm font-bold', detailRatingClass(shown.simple_rating))} data-testid="detail-rating">
                  {shown.simple_rating}
                </span>
              )}
            </div>
            <p className="text-sm text-muted-foreground">{t('skillDetail.byAuthor', { name: shown.author })}</p>
          </div>
          <DialogPrimitive.Close asChild>
            <Button variant="ghost" size="icon" aria-label={t('common.close')}>
              <X size={18} />
            </Button>
          </DialogPrimitive.Close>
        </header>

        <nav className="flex border-b border-border px-3" aria-label={shown.name}>
          {tabButton('overview', t('skillDetail.overview'))}
          {tabButton('files', <><Folder size={14} aria-hidden="true" />{t('skillDetail.files')}</>)}
          {tabButton('content', <><FileText size={14} aria-hidden="true" />{t('skillDetail.skillMd')}</>)}
        </nav>

        <div className="min-h-0 flex-1 overflow-y-auto p-5">
          {detailLoading ? (
            <div className="flex justify-center py-12" role="status">
              <LoaderCircle size={32} className="animate-spin" aria-hidden="true" />
            </div>
          ) : tab === 'overview' ? (
            <div className="space-y-4">
              <div className="flex flex-wrap items-center gap-4 text-sm">
                {(shown.github_stars ?? 0) > 0 && (
                  <span className="flex items-center gap-1">
                    <Star size={14} className="text-yellow-500" aria-hidden="true" />
                    {t('skillDetail.starsCount', { count: shown.github_stars ?? 0 })}
                  </span>
                )}
                <span className="flex items-center gap-1">
                  <Tag size={14} aria-hidden="true" />
                  <span className="bg-secondary px-2 py-0.5 text-xs">{categoryLabel(shown.category, t)}</span>
                </span>
                {shown.simple_score ? (
                  <span>
                    {t('skillDetail.scoreLabel')} <strong>{formatNumber(Number(shown.simple_score), ONE_DECIMAL)}</strong>
                  </span>
                ) : null}
              </div>
              <div>
                <h3 className="swiss-label mb-1">{t('skillDetail.description')}</h3>
                <p className="text-sm leading-relaxed">{description}</p>
              </div>
              {Array.isArray(shown.tags) && shown.tags.length > 0 && (
                <div>
                  <h3 className="swiss-label mb-1">{t('skillDetail.tags')}</h3>
                  <ul className="flex flex-wrap gap-1.5">
                    {shown.tags.map((tag, i) => (
                      <li key={`${tag}-${i}`} className="border border-border px-2 py-0.5 text-xs">
                        {tag}
                      </li>
                    ))}
                  </ul>
                </div>
              )}
              {githubButton}
              <RelatedSkills currentSkill={shown} onViewSkill={showRelated} onInstallSkill={installRelated} />
            </div>
          ) : tab === 'files' ? (
            filesLoading ? (
              <div className="flex justify-center py-12" role="status">
                <LoaderCircle size={24} className="animate-spin" aria-hidden="true" />
              </div>
            ) : !fileReply ? (
              <p className="py-12 text-center text-sm text-muted-foreground">{t('skillDetail.failedToLoadFiles')}</p>
            ) : (
              <div className="flex min-h-[16rem] gap-4">
                <div className="w-56 shrink-0 overflow-y-auto border-r border-border pr-2">
                  <div className="mb-2 flex items-center justify-between text-xs text-muted-foreground">
                    <span data-testid="selected-count">
                      {t('skillDetail.selectedCount', { selected: ticked.length, total: fileReply.stats?.total_files ?? 0 })}
                    </span>
                    <button type="button" className="font-semibold text-foreground underline-offset-4 hover:underline" onClick={toggleAll}>
                      {allTicked ? t('skillDetail.selectNone') : t('skillDetail.selectAll')}
                    </button>
                  </div>
                  {(fileReply.tree as SkillTreeNode[]).map((node) => (
                    <FileTreeNode
                      key={node.path}
                      node={node}
                      onSelectFile={(p) => void selectFile(p)}
                      selectedPath={selectedFile}
                      checkedFiles={tickedSet}
                      onToggleCheck={toggleCheck}
                    />
                  ))}
                </div>
                <div className="min-w-0 flex-1">
                  {selectedFile ? (
                    <>
                      <div className="mb-2 flex items-center gap-1.5 text-sm text-muted-foreground">
                        <FileText size={14} aria-hidden="true" />
                        <span className="truncate" data-testid="preview-path">{selectedFile}</span>
                      </div>
                      {previewLoading ? (
                        <div className="flex justify-center py-8" role="status">
                          <LoaderCircle size={20} className="animate-spin" aria-hidden="true" />
                        </div>
                      ) : (
                        <FilePreview filename={selectedFile} content={previewText} />
                      )}
                    </>
                  ) : (
                    <p className="py-12 text-center text-sm text-muted-foreground">{t('skillDetail.selectFileToView')}</p>
                  )}
                </div>
              </div>
            )
          ) : shown.skill_md_raw ? (
            <FilePreview filename="SKILL.md" content={shown.skill_md_raw} />
          ) : (
            <div className="flex flex-col items-center gap-3 py-12 text-muted-foreground">
              <FileText size={48} className="opacity-30" aria-hidden="true" />
              <p className="text-sm">{t('skillDetail.skillMdMissing')}</p>
              {githubButton}
            </div>
          )}
        </div>

        <footer className="flex flex-wrap items-center gap-3 border-t border-border p-4">
          <span className="swiss-label">{t('skillDetail.installTo')}</span>
          <div className="min-w-0 flex-1">
            <ToolSelector compact />
          </div>
          <div className="flex gap-2">
            <Button variant="secondary" onClick={onClose}>
              {t('common.cancel')}
            </Button>
            <Button className="bg-purple-600 text-white hover:bg-purple-700" onClick={() => setPlaygroundOpen(true)}>
              <Play size={16} aria-hidden="true" />
              {t('skillDetail.try')}
            </Button>
            <Button onClick={() => setConfirmOpen(true)} disabled={installing || noTools}>
              {installing ? <LoaderCircle size={16} className="animate-spin" aria-hidden="true" /> : <Download size={16} aria-hidden="true" />}
              {installing ? t('skillDetail.installing') : t('skillDetail.install')}
            </Button>
          </div>
        </footer>

        {playgroundOpen && (
          <Suspense fallback={null}>
            <PlaygroundSession
              skills={[{ id: shown.id, name: shown.name, slug: shown.slug, content: shown.skill_md_raw ?? '' }]}
              onClose={() => setPlaygroundOpen(false)}
              onInstall={() => {
                setPlaygroundOpen(false)
                void install()
              }}
            />
          </Suspense>
        )}

        <Dialog open={confirmOpen} onOpenChange={setConfirmOpen}>
          <DialogContent showClose={false} aria-describedby={undefined} className="flex max-h-[80vh] max-w-md flex-col border-2 border-foreground p-5" data-testid="install-confirm">
            <div className="mb-4 flex shrink-0 items-start justify-between gap-2">
              <div className="min-w-0">
                <DialogTitle className="text-base font-bold uppercase">{t('skillDetail.installSkill')}</DialogTitle>
                <p className="truncate text-sm text-muted-foreground">{shown.name}</p>
              </div>
              <DialogPrimitive.Close asChild>
                <Button variant="ghost" size="icon" aria-label={t('common.close')}>
                  <X size={18} />
                </Button>
              </DialogPrimitive.Close>
            </div>
            <div className="-mx-5 min-h-0 flex-1 overflow-y-auto px-5">
              <ToolSelector showInstallTarget />
            </div>
            <div className="mt-5 flex shrink-0 gap-2">
              <Button variant="secondary" className="flex-1" onClick={() => setConfirmOpen(false)}>
                {t('common.cancel')}
              </Button>
              <Button className="flex-1" disabled={installing || noTools} onClick={() => void confirmInstall()}>
                {installing ? t('skillDetail.installing') : t('skillDetail.install')}
              </Button>
            </div>
          </DialogContent>
        </Dialog>
      </DialogContent>
    </Dialog>
  )
}

export default SkillDetailModal
