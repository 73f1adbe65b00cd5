import { useEffect, useMemo, useRef, useState, type ChangeEvent } from 'react'
import {
  ChevronDown,
  CircleAlert,
  CircleCheck,
  Cloud,
  Eye,
  EyeOff,
  FileArchive,
  FilePlus2,
  FileText,
  FolderArchive,
  Glasses,
  HardDrive,
  Info,
  LoaderCircle,
  PenLine,
  Save,
  Trash2,
  Upload,
  X,
} from 'lucide-react'
import { useTranslation } from 'react-i18next'
import i18n from '@core/i18n'
import { hostBridge, invoke } from '@core/bridge'
import { detectTools, installSkill, installSkillFiles, installSkillFilesToProject } from '@core/commands'
import { SafeMarkdown } from '@core/components/FilePreview'
import { MarkdownEditor } from '@core/components/lazy/MarkdownEditor'
import { ToolSelector } from '@core/components/ToolSelector'
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '@core/components/ui/dialog'
import { cn } from '@core/lib/utils'
import { useAppStore } from '@core/store'
import type { SkillVisibility } from '@core/api/contentApi'
import {
  MAX_PACKAGE_BYTES,
  MAX_PACKAGE_MB,
  SKILL_CATEGORIES,
  VISIBILITY_OPTIONS,
  createTextFile,
  hasSkillMd,
  installedPath,
  isSafePackagePath,
  isSkillMdPath,
  samePackagePath,
  slugify,
  totalPackageSize,
  type PackageFile,
} from './createHelpers'
import { MAX_ZIP_ENTRIES, packageToZip, readZipPackage } from './zipPackage'
import { uploadPackage } from './cloudUpload'
import { AiGenerateDialog } from './AiGenerateDialog'
import { AiIteratePanel } from './AiIteratePanel'
import { formatNumber, ONE_DECIMAL } from '@core/lib/format'

type SaveTarget = 'local' | 'cloud'

export const JUST_SAVED_MS = 3000

const template = () => createTextFile('SKILL.md', i18n.t('create.skillTemplate'))

// The rest of the first level-one heading's line: "#", white space (line breaks too), then text.
export function firstHeading(text: string): string | null {
  const m = /^#\s+(.+)$/m.exec(text)
  if (!m) return null
  const line = m[1].trim()
  return line || null
}

// A failure raised in the page carries a message; a host command fails with bare text.
function messageOf(e: unknown): string | null {
  return e instanceof Error && e.message ? e.message : null
}

export default function CreatePage() {
  const { t } = useTranslation()
  const isAuthenticated = useAppStore((s) => s.isAuthenticated)
  const tools = useAppStore((s) => s.tools)
  const selectedToolIds = useAppStore((s) => s.selectedToolIds)
  const theme = useAppStore((s) => s.theme)
  const showToast = useAppStore((s) => s.showToast)

  const [nameInput, setNameInput] = useState('')
  const [descriptionInput, setDescriptionInput] = useState('')
  const [descriptionZhInput, setDescriptionZhInput] = useState('')
  const [categoryId, setCategoryId] = useState('development')
  const [tagsInput, setTagsInput] = useState('')
  const [visibilityId, setVisibilityId] = useState<SkillVisibility>('private')
  const [saveTarget, setSaveTarget] = useState<SaveTarget>('local')
  const [packageFiles, setPackageFiles] = useState<PackageFile[]>(() => [template()])
  const [selectedFilePath, setSelectedFilePath] = useState('SKILL.md')
  const [importNotice, setImportNotice] = useState<string | null>(null)
  const [isSaving, setIsSaving] = useState(false)
  const [justSaved, setJustSaved] = useState(false)
  const [isPreview, setIsPreview] = useState(false)
  const [showInstallDialog, setShowInstallDialog] = useState(false)
  const [showAiGenerate, setShowAiGenerate] = useState(false)
  const [showAiEdit, setShowAiEdit] = useState(false)
  const [categoryMenuOpen, setCategoryMenuOpen] = useState(false)
  const [visibilityMenuOpen, setVisibilityMenuOpen] = useState(false)
  const [pathPromptOpen, setPathPromptOpen] = useState(false)

  const fileInput = useRef<HTMLInputElement>(null)
  const editorBox = useRef<HTMLDivElement>(null)
  const categoryBox = useRef<HTMLDivElement>(null)
  const visibilityBox = useRef<HTMLDivElement>(null)

  const installedTools = tools.filter((tool) => tool.installed)
  const selectedFile = packageFiles.find((f) => f.path === selectedFilePath) ?? null
  const skillMd = packageFiles.find((f) => isSkillMdPath(f.path)) ?? null
  const category = SKILL_CATEGORIES.find((c) => c.id === categoryId)
  const visibility = VISIBILITY_OPTIONS.find((v) => v.id === visibilityId)
  const totalSize = useMemo(() => totalPackageSize(packageFiles), [packageFiles])

  useEffect(() => {
    detectTools()
      .then((found) => useAppStore.getState().setTools(found))
      .catch((e) => console.error('Failed to detect tools:', e))
  }, [])

  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node
      if (categoryBox.current && !categoryBox.current.contains(target)) setCategoryMenuOpen(false)
      if (visibilityBox.current && !visibilityBox.current.contains(target)) setVisibilityMenuOpen(false)
    }
    document.addEventListener('mousedown', onPress)
    return () => document.removeEventListener('mousedown', onPress)
  }, [])

  // The editor's toolbar icons are drawn as images without a text; their buttons carry the name,
  // so the icons are hidden from assistive technology.
  useEffect(() => {
    const box = editorBox.current
    if (!box) return
    const hideIcons = () => box.querySelectorAll('.w-md-editor-toolbar svg:not([aria-hidden])').forEach((svg) => svg.setAttribute('aria-hidden', 'true'))
    hideIcons()
    const observer = new MutationObserver(hideIcons)
    observer.observe(box, { childList: true, subtree: true })
    return () => observer.disconnect()
  }, [])

  useEffect(() => {
    if (!justSaved) return
    const timer = setTimeout(() => setJustSaved(false), JUST_SAVED_MS)
    return () => clearTimeout(timer)
  }, [justSaved])

  // While a save runs the package is locked, so the reset after an upload can lose nothing.
  const locked = isSaving
  // The import reads the file asynchronously: a save that started meanwhile keeps its package.
  const lockedRef = useRef(locked)
  lockedRef.current = locked

  const updateSelectedFile = (text: string | undefined) => {
    if (locked || !selectedFile) return
    setPackageFiles((files) => files.map((f) => (f.path === selectedFile.path ? createTextFile(f.path, text ?? '') : f)))
  }

  const addPackageFile = (answer: string) => {
    setPathPromptOpen(false)
    if (!answer) return
    const path = answer.trim().replace(/^\/+/, '')
    if (!path || path.includes('..') || !isSafePackagePath(path)) {
      showToast(t('create.invalidPath'), 'warning')
      return
    }
    if (packageFiles.some((f) => samePackagePath(f.path, path))) {
      showToast(t('create.fileExists'), 'warning')
      return
    }
    setPackageFiles((files) => [...files, createTextFile(path, '')])
    setSelectedFilePath(path)
  }

  const removePackageFile = (path: string) => {
    if (isSkillMdPath(path)) {
      showToast(t('create.validation.skillMdRequired'), 'warning')
      return
    }
    const rest = packageFiles.filter((f) => f.path !== path)
    setPackageFiles(rest)
    if (selectedFilePath === path) setSelectedFilePath(rest.find((f) => isSkillMdPath(f.path))?.path ?? 'SKILL.md')
  }

  const replaceSkillMd = (files: PackageFile[], text: string, putFirst: boolean): PackageFile[] => {
    if (!hasSkillMd(files)) return putFirst ? [createTextFile('SKILL.md', text), ...files] : files
    return files.map((f) => (isSkillMdPath(f.path) ? createTextFile(f.path, text) : f))
  }

  const applyGeneratedSkill = (text: string) => {
    if (locked) return
    const next = replaceSkillMd(packageFiles, text, true)
    setPackageFiles(next)
    setSelectedFilePath(next.find((f) => isSkillMdPath(f.path))?.path ?? 'SKILL.md')
    if (nameInput === '') {
      const heading = firstHeading(text)
      if (heading) setNameInput(heading)
    }
  }

  const applyEditedSkill = (text: string) => {
    if (locked) return
    setPackageFiles((files) => replaceSkillMd(files, text, false))
  }

  const validatePackage = (): string | null => {
    if (!nameInput.trim()) return t('create.validation.nameRequired')
    if (!hasSkillMd(packageFiles)) return t('create.validation.skillMdRequired')
    if (totalSize > MAX_PACKAGE_BYTES) return t('create.validation.packageLimit', { max: MAX_PACKAGE_MB })
    if (saveTarget === 'local' && useAppStore.getState().selectedToolIds.length === 0) return t('create.validation.selectTool')
    if (saveTarget === 'cloud' && !useAppStore.getState().isAuthenticated) return t('create.validation.loginToUpload')
    return null
  }

  const runLocalInstall = async () => {
    const { selectedToolIds: toolIds, installTarget, projectPath } = useAppStore.getState()
    if (toolIds.length === 0) {
      showToast(t('create.validation.selectToolShort'), 'warning')
      return
    }
    const files = packageFiles
    const textFiles = files.filter((f) => !f.isBinary)
    if (textFiles.length === 0) {
      showToast(t('create.install.binaryOnly'), 'warning')
      return
    }
    setIsSaving(true)
    try {
      const folder = slugify(nameInput)
      const onlySkillMd = textFiles.length === 1 && isSkillMdPath(textFiles[0].path)
      const contents = textFiles.map((f) => ({ path: installedPath(f.path), content: f.text ?? '' }))
      if (installTarget === 'project' && projectPath) {
        // A chosen project receives the skill in each tool's folder inside it.
        for (const toolId of toolIds) {
          if (onlySkillMd) {
            await invoke('install_skill_to_project', { skillContent: contents[0].content, skillName: folder, projectPath, toolId })
          } else {
            await installSkillFilesToProject(contents, folder, projectPath, toolId)
          }
        }
      } else if (onlySkillMd) {
        await installSkill(contents[0].content, folder, toolIds)
      } else {
        await installSkillFiles(contents, folder, toolIds)
      }
      if (files.some((f) => f.isBinary)) showToast(t('create.install.installedWithBinary'), 'warning')
      else showToast(t('create.install.installedToTools', { count: toolIds.length }), 'success')
      setJustSaved(true)
    } catch (e) {
      console.error('Install failed:', e)
      showToast(messageOf(e) ?? t('create.install.failed'), 'error')
    } finally {
      setIsSaving(false)
    }
  }

  const runCloudUpload = async () => {
    const { isAuthenticated: signedIn, accessToken } = useAppStore.getState()
    if (!signedIn || !accessToken) {
      showToast(t('create.validation.loginToUpload'), 'warning')
      return
    }
    setIsSaving(true)
    try {
      await uploadPackage(
        accessToken,
        { name: nameInput, description: descriptionInput, descriptionZh: descriptionZhInput, categoryId, tagsInput, visibilityId },
        packageFiles,
        {
          initialUpload: t('create.changeSummary.initialUpload'),
          initialRelease: t('create.changeSummary.initialRelease'),
          uploadFailed: t('create.uploadFailed'),
        },
      )
      if (visibilityId === 'private') showToast(t('create.saveDraft'), 'success')
      else showToast(t('create.publishedAs', { visibility: t(`create.visibility.${visibilityId}.label`) }), 'success')
      setJustSaved(true)
      setNameInput('')
      setDescriptionInput('')
      setDescriptionZhInput('')
      setTagsInput('')
      setPackageFiles([template()])
      setSelectedFilePath('SKILL.md')
      setImportNotice(null)
    } catch (e) {
      console.error('Upload failed:', e)
      showToast(messageOf(e) ?? t('create.uploadFailed'), 'error')
    } finally {
      setIsSaving(false)
    }
  }

  const submitPackage = () => {
    const problem = validatePackage()
    if (problem) {
      showToast(problem, 'warning')
      return
    }
    void (saveTarget === 'local' ? runLocalInstall() : runCloudUpload())
  }

  const importZipPackage = async (file: File) => {
    if (file.size > MAX_PACKAGE_BYTES) {
      showToast(t('create.import.zipTooLarge', { max: MAX_PACKAGE_MB }), 'warning')
      return
    }
    try {
      const bytes = new Uint8Array(await file.arrayBuffer())
      const result = readZipPackage(bytes)
      if ('refusal' in result) {
        showToast(t(`create.import.${result.refusal}`, { max: result.refusal === 'tooManyFiles' ? MAX_ZIP_ENTRIES : MAX_PACKAGE_MB }), 'warning')
        return
      }
      if (lockedRef.current) return
      setPackageFiles(result.files)
      setSelectedFilePath(result.files.find((f) => isSkillMdPath(f.path))?.path ?? 'SKILL.md')
      setImportNotice(result.binaryCount > 0 ? t('create.import.binaryNotice', { count: result.binaryCount }) : null)
      showToast(t('create.import.success'), 'success')
    } catch (e) {
      console.error('Failed to import zip:', e)
      showToast(t('create.import.failed'), 'error')
    }
  }

  const onZipPicked = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0]
    event.target.value = ''
    if (file) void importZipPackage(file)
  }

  const exportZipPackage = async () => {
    const folder = slugify(nameInput)
    try {
      const savePath = await hostBridge.pickSavePath({ defaultPath: `${folder}.zip`, filters: [{ name: 'Zip', extensions: ['zip'] }] })
      if (!savePath) return
      const bytes = packageToZip(packageFiles, folder)
      // Bytes as they are: the bridge carries a Uint8Array compactly, a plain array of numbers not.
      await invoke('save_export_file', { data: bytes, savePath })
      showToast(t('create.export.success'), 'success')
    } catch (e) {
      console.error('Failed to export zip:', e)
      showToast(messageOf(e) ?? t('create.export.failed'), 'error')
    }
  }

  const primaryLabel = () => {
    if (isSaving) {
      return (
        <>
          <LoaderCircle size={16} className="animate-spin" />
          {saveTarget === 'local' ? t('create.installing') : t('create.uploading')}
        </>
      )
    }
    if (justSaved) {
      return (
        <>
          <CircleCheck size={16} />
          {saveTarget === 'local' ? t('create.installed') : t('create.uploaded')}
        </>
      )
    }
    return saveTarget === 'local' ? (
      <>
        <Save size={16} />
        {t('create.installLocally')}
      </>
    ) : (
      <>
        <Upload size={16} />
        {t('create.uploadToCloud')}
      </>
    )
  }

  const renderEditorArea = () => {
    if (isPreview) {
      if (!selectedFile) return null
      return (
        <div className="h-full overflow-auto p-4" data-testid="create-preview" tabIndex={0} role="region" aria-label={t('create.preview')}>
          <SafeMarkdown>{selectedFile.isBinary ? t('create.binaryPreview') : (selectedFile.text ?? '')}</SafeMarkdown>
        </div>
      )
    }
    if (selectedFile?.isBinary) {
      return <div className="p-6 text-sm text-muted-foreground">{t('create.binaryEditing')}</div>
    }
    return (
      <MarkdownEditor
        value={selectedFile?.text ?? ''}
        onChange={(value) => updateSelectedFile(value)}
        preview="edit"
        height="100%"
        visibleDragbar={false}
        extraCommands={[]}
        // Previews render through the page's own sanitised view; the help link would open a web view window.
        commandsFilter={(command) => (command.name === 'help' ? false : command)}
        textareaProps={{ readOnly: locked, 'aria-label': selectedFile?.path ?? 'SKILL.md' }}
      />
    )
  }

  const labelClass = 'mb-1 block text-xs font-semibold uppercase tracking-wide text-muted-foreground'
  const fieldClass =
    'w-full border border-border bg-background px-3 py-2 text-sm focus:border-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-foreground disabled:opacity-50'

  return (
    <div className="flex h-full flex-col" data-testid="create-page">
      <header className="flex flex-wrap items-center justify-between gap-4 border-b border-border px-6 py-4">
        <div className="min-w-[16rem] flex-1">
          <h1 className="text-2xl font-bold">{t('create.pageTitle')}</h1>
          <p className="text-sm text-muted-foreground">{t('create.pageSubtitle')}</p>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <input ref={fileInput} type="file" accept=".zip" className="hidden" onChange={onZipPicked} data-testid="zip-input" aria-label={t('create.import.title')} />
          <button
            type="button"
            className="btn btn-secondary flex items-center gap-2"
            title={t('create.import.title')}
            aria-describedby="create-import-tip"
            onClick={() => fileInput.current?.click()}
            disabled={locked}
          >
            <FolderArchive size={16} />
            {t('create.import.button')}
          </button>
          <span id="create-import-tip" className="sr-only">
            {t('create.import.tooltip')}
          </span>
          <button type="button" className="btn btn-secondary flex items-center gap-2" title={t('create.export.title')} onClick={() => void exportZipPackage()}>
            <FileArchive size={16} />
            {t('create.export.button')}
          </button>
          <span className="mx-1 h-6 w-px bg-border" aria-hidden />
          <button
            type="button"
            className="btn flex items-center gap-2 bg-blue-600 text-white hover:bg-blue-700 disabled:opacity-50"
            onClick={() => setShowAiGenerate(true)}
            disabled={locked}
          >
            <Glasses size={16} />
            {t('create.aiGenerate')}
          </button>
          <button
            type="button"
            className="btn flex items-center gap-2 border border-blue-600 text-blue-700 dark:text-blue-300 disabled:opacity-50"
            onClick={() => setShowAiEdit(true)}
            disabled={!skillMd || locked}
          >
            <PenLine size={16} />
            {t('create.aiEdit')}
          </button>
          <span className="mx-1 h-6 w-px bg-border" aria-hidden />
          <button type="button" className="btn btn-secondary flex items-center gap-2" onClick={() => setIsPreview((p) => !p)}>
            {isPreview ? <EyeOff size={16} /> : <Eye size={16} />}
            {isPreview ? t('common.edit') : t('create.preview')}
          </button>
        </div>
      </header>

      <div className="flex min-h-0 flex-1">
        <div className="flex min-w-0 flex-1 flex-col gap-4 p-6">
          <input
            className={cn(fieldClass, 'text-lg font-semibold')}
            value={nameInput}
            onChange={(e) => setNameInput(e.target.value)}
            placeholder={t('create.namePlaceholder')}
            aria-label={t('create.namePlaceholder')}
            disabled={locked}
            data-testid="skill-name"
          />
          <div className="flex min-h-0 flex-1 gap-4">
            <section className="flex w-64 shrink-0 flex-col border border-border" aria-label={t('create.files')}>
              <div className="flex items-center justify-between border-b border-border px-3 py-2">
                <h2 className="text-sm font-bold uppercase">{t('create.files')}</h2>
                <button type="button" className="flex items-center gap-1 text-sm hover:underline disabled:opacity-50" onClick={() => setPathPromptOpen(true)} disabled={locked}>
                  <FilePlus2 size={14} />
                  {t('create.addFile')}
                </button>
              </div>
              <ul className="min-h-0 flex-1 overflow-auto py-1" data-testid="file-list">
                {packageFiles.map((file) => {
                  const isMain = skillMd?.path === file.path
                  const selected = file.path === selectedFilePath
                  return (
                    <li key={file.path} className={cn('group flex items-center gap-2 px-3 py-1.5 text-sm', selected ? 'bg-secondary font-semibold' : 'hover:bg-secondary/50')}>
                      <button type="button" className="flex min-w-0 flex-1 items-center gap-2 text-left" onClick={() => setSelectedFilePath(file.path)} aria-current={selected ? 'true' : undefined}>
                        <FileText size={14} className={isMain ? 'shrink-0 text-foreground' : 'shrink-0 text-muted-foreground'} />
                        <span className="truncate" title={file.path}>
                          {file.path}
                        </span>
                      </button>
                      {!isMain && (
                        <button
                          type="button"
                          aria-label={t('create.removeFile')}
                          title={t('create.removeFile')}
                          className="shrink-0 text-muted-foreground hover:text-red-600 disabled:opacity-50"
                          onClick={() => removePackageFile(file.path)}
                          disabled={locked}
                        >
                          <Trash2 size={14} />
                        </button>
                      )}
                    </li>
                  )
                })}
              </ul>
              <div className="border-t border-border px-3 py-2 text-xs text-muted-foreground">
                <div data-testid="package-size">{t('create.packageSize', { current: formatNumber(totalSize / 1048576, ONE_DECIMAL), max: MAX_PACKAGE_MB })}</div>
                {importNotice && <div className="mt-1 text-amber-700 dark:text-amber-400">{importNotice}</div>}
              </div>
            </section>
            <div ref={editorBox} className="min-w-0 flex-1 overflow-hidden border border-border" data-color-mode={theme}>
              {renderEditorArea()}
            </div>
          </div>
        </div>

        <aside className="w-80 shrink-0 overflow-y-auto border-l border-border p-6">
          <div className={labelClass}>{t('create.saveTo')}</div>
          <div className="mb-4 grid grid-cols-2 gap-2">
            {(
              [
                ['local', HardDrive, t('create.saveLocal')],
                ['cloud', Cloud, t('create.saveCloud')],
              ] as const
            ).map(([id, Icon, label]) => (
              <button
                key={id}
                type="button"
                aria-pressed={saveTarget === id}
                className={cn('flex items-center justify-center gap-2 border-2 border-foreground px-3 py-2 text-sm font-semibold', saveTarget === id ? 'bg-foreground text-background' : 'bg-background')}
                onClick={() => setSaveTarget(id)}
              >
                <Icon size={16} />
                {label}
              </button>
            ))}
          </div>

          {saveTarget === 'local' ? (
            <div className="space-y-4">
              <div className="flex gap-2 border border-blue-300 bg-blue-50 p-3 text-sm text-blue-900 dark:border-blue-800 dark:bg-blue-950 dark:text-blue-100">
                <Info size={16} className="mt-0.5 shrink-0" />
                {t('create.localInfo')}
              </div>
              <div>
                <div className={labelClass}>{t('create.installTo')}</div>
                {installedTools.length > 0 ? <ToolSelector compact /> : <p className="text-sm text-muted-foreground">{t('toolSelector.noTools')}</p>}
              </div>
            </div>
          ) : (
            <div className="space-y-4">
              {!isAuthenticated && (
                <div className="flex gap-2 border border-yellow-400 bg-yellow-50 p-3 text-sm text-yellow-900 dark:bg-yellow-950 dark:text-yellow-100">
                  <CircleAlert size={16} className="mt-0.5 shrink-0" />
                  {t('create.cloudLoginWarning')}
                </div>
              )}
              <label className="block">
                <span className={labelClass}>{t('create.description')}</span>
                <textarea className={fieldClass} rows={3} value={descriptionInput} onChange={(e) => setDescriptionInput(e.target.value)} placeholder={t('create.descriptionPlaceholder')} disabled={locked} />
              </label>
              <label className="block">
                <span className={labelClass}>
                  {t('create.descriptionZh')} <span className="normal-case">({t('create.optional')})</span>
                </span>
                <textarea className={fieldClass} rows={2} value={descriptionZhInput} onChange={(e) => setDescriptionZhInput(e.target.value)} placeholder={t('create.descriptionZhPlaceholder')} disabled={locked} />
              </label>
              <div ref={categoryBox} className="relative">
                <span className={labelClass} id="create-category-label">
                  {t('create.category')}
                </span>
                <button
                  type="button"
                  className={cn(fieldClass, 'flex items-center justify-between')}
                  aria-haspopup="listbox"
                  aria-expanded={categoryMenuOpen}
                  aria-labelledby="create-category-label create-category-value"
                  onClick={() => setCategoryMenuOpen((o) => !o)}
                  disabled={locked}
                >
                  <span id="create-category-value">{category ? t(category.labelKey) : categoryId}</span>
                  <ChevronDown size={16} className={cn('transition-transform', categoryMenuOpen && 'rotate-180')} />
                </button>
                {categoryMenuOpen && (
                  <ul role="listbox" aria-labelledby="create-category-label" className="absolute z-20 mt-1 max-h-48 w-full overflow-auto border border-border bg-background shadow-middle">
                    {SKILL_CATEGORIES.map((c) => (
                      <li
                        key={c.id}
                        role="option"
                        aria-selected={c.id === categoryId}
                        tabIndex={0}
                        className={cn('cursor-pointer px-3 py-2 text-sm hover:bg-secondary', c.id === categoryId && 'bg-secondary font-semibold')}
                        onClick={() => {
                          setCategoryId(c.id)
                          setCategoryMenuOpen(false)
                        }}
                        onKeyDown={(e) => {
                          if (e.key === 'Enter' || e.key === ' ') {
                            e.preventDefault()
                            setCategoryId(c.id)
                            setCategoryMenuOpen(false)
                          }
                        }}
                      >
                        {t(c.labelKey)}
                      </li>
                    ))}
                  </ul>
                )}
              </div>
              <label className="block">
                <span className={labelClass}>
                  {t('create.tags')} <span className="normal-case">({t('create.commaSeparated')})</span>
                </span>
                <input className={fieldClass} value={tagsInput} onChange={(e) => setTagsInput(e.target.value)} placeholder={t('create.tagsPlaceholder')} disabled={locked} />
              </label>
              <div ref={visibilityBox} className="relative">
                <span className={labelClass} id="create-visibility-label">
                  {t('create.visibilityLabel')}
                </span>
                <button
                  type="button"
                  className={cn(fieldClass, 'flex items-center justify-between')}
                  aria-haspopup="listbox"
                  aria-expanded={visibilityMenuOpen}
                  aria-labelledby="create-visibility-label create-visibility-value"
                  onClick={() => setVisibilityMenuOpen((o) => !o)}
                  disabled={locked}
                >
                  <span id="create-visibility-value" className="flex items-center gap-2">
                    {visibility && <visibility.icon size={16} />}
                    {visibility ? t(visibility.labelKey) : visibilityId}
                  </span>
                  <ChevronDown size={16} className={cn('transition-transform', visibilityMenuOpen && 'rotate-180')} />
                </button>
                {visibilityMenuOpen && (
                  <ul role="listbox" aria-labelledby="create-visibility-label" className="absolute z-20 mt-1 w-full border border-border bg-background shadow-middle">
                    {VISIBILITY_OPTIONS.map((v) => (
                      <li
                        key={v.id}
                        role="option"
                        aria-selected={v.id === visibilityId}
                        tabIndex={0}
                        className={cn('flex cursor-pointer gap-2 px-3 py-2 text-sm hover:bg-secondary', v.id === visibilityId && 'bg-secondary')}
                        onClick={() => {
                          setVisibilityId(v.id)
                          setVisibilityMenuOpen(false)
                        }}
                        onKeyDown={(e) => {
                          if (e.key === 'Enter' || e.key === ' ') {
                            e.preventDefault()
                            setVisibilityId(v.id)
                            setVisibilityMenuOpen(false)
                          }
                        }}
                      >
                        <v.icon size={16} className="mt-0.5 shrink-0" />
                        <span>
                          <span className="block font-semibold">{t(v.labelKey)}</span>
                          <span className="block text-xs text-muted-foreground">{t(v.descKey)}</span>
                        </span>
                      </li>
                    ))}
                  </ul>
                )}
              </div>
            </div>
          )}

          <button
            type="button"
            data-testid="primary-save"
            className={cn('btn mt-6 flex w-full items-center justify-center gap-2', justSaved && !isSaving ? 'bg-green-700 text-white' : 'btn-primary')}
            disabled={isSaving || (saveTarget === 'cloud' && !isAuthenticated)}
            onClick={() => (saveTarget === 'local' ? setShowInstallDialog(true) : submitPackage())}
          >
            {primaryLabel()}
          </button>
        </aside>
      </div>

      <Dialog open={showInstallDialog} onOpenChange={(open) => !open && setShowInstallDialog(false)}>
        <DialogContent showClose={false} className="max-w-md" aria-describedby={undefined}>
          <div className="flex items-start justify-between border-b border-border p-4">
            <div className="min-w-0">
              <DialogTitle className="text-sm font-bold tracking-wide">{t('create.installSkill')}</DialogTitle>
              <p className="truncate text-lg font-semibold">{nameInput || t('create.newSkill')}</p>
            </div>
            <button type="button" aria-label={t('common.close')} onClick={() => setShowInstallDialog(false)}>
              <X size={18} />
            </button>
          </div>
          <div className="max-h-[60vh] overflow-y-auto p-4">
            <ToolSelector showInstallTarget />
          </div>
          <div className="flex justify-end gap-2 border-t border-border p-4">
            <button type="button" className="btn btn-secondary" onClick={() => setShowInstallDialog(false)}>
              {t('common.cancel')}
            </button>
            <button
              type="button"
              className="btn btn-primary"
              data-testid="install-confirm"
              disabled={isSaving || selectedToolIds.length === 0}
              onClick={() => {
                setShowInstallDialog(false)
                submitPackage()
              }}
            >
              {isSaving ? t('create.installing') : t('create.installLabel')}
            </button>
          </div>
        </DialogContent>
      </Dialog>

      <PathPrompt open={pathPromptOpen} onDone={addPackageFile} />

      <AiGenerateDialog open={showAiGenerate} onClose={() => setShowAiGenerate(false)} onApply={(text) => applyGeneratedSkill(text)} category={categoryId} />
      {showAiEdit && <AiIteratePanel content={skillMd?.text ?? ''} onApply={applyEditedSkill} onClose={() => setShowAiEdit(false)} />}
    </div>
  )
}

// The page's own prompt for a new file's path: an empty answer means cancelled.
function PathPrompt({ open, onDone }: { open: boolean; onDone: (answer: string) => void }) {
  const { t } = useTranslation()
  const [value, setValue] = useState('')
  useEffect(() => {
    if (open) setValue('')
  }, [open])
  return (
    <Dialog open={open} onOpenChange={(o) => !o && onDone('')}>
      <DialogContent className="max-w-md p-5">
        <DialogTitle>{t('create.pathDialog.title')}</DialogTitle>
        <form
          onSubmit={(e) => {
            e.preventDefault()
            onDone(value)
          }}
        >
          <DialogDescription asChild>
            <label htmlFor="create-path-input" className="mt-2 block">
              {t('create.promptPath')}
            </label>
          </DialogDescription>
          <input id="create-path-input" className="mt-2 w-full border border-border bg-background px-3 py-2 text-sm focus:border-foreground focus:outline-none" value={value} onChange={(e) => setValue(e.target.value)} autoFocus />
          <div className="mt-4 flex justify-end gap-2">
            <button type="button" className="btn btn-secondary" onClick={() => onDone('')}>
              {t('common.cancel')}
            </button>
            <button type="submit" className="btn btn-primary" data-testid="path-confirm">
              {t('create.pathDialog.confirm')}
            </button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  )
}
