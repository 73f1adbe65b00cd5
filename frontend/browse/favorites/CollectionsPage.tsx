import { useState } from 'react'
import { ChevronDown, ChevronRight, Download, Folder, LoaderCircle } from 'lucide-react'
import { useTranslation } from 'react-i18next'
import i18n from '@core/i18n'
import { fetchCollections } from '@core/api/authClient'
import { smartInstallSkill } from '@core/api/smartInstall'
import { withFailureReason } from '@core/api/installFailure'
import { useAppStore } from '@core/store'
import type { SkillCollection } from '@core/types'
import {
  EmptyList,
  installToDetectedTools,
  LoadingList,
  shownDescription,
  SavedPage,
  SignInGate,
  SkillLinkActions,
  useSavedListLoad,
} from './savedSkills'

/** Installs every skill of a collection, one after another, into every detected tool. */
export async function installCollection(collection: SkillCollection, setBusy: (id: string | null) => void): Promise<void> {
  const { tools, showToast } = useAppStore.getState()
  const t = i18n.t.bind(i18n)
  const ids = tools.filter((tool) => tool.installed).map((tool) => tool.id)
  if (ids.length === 0) {
    showToast(t('collections.noToolsDetected'), 'warning')
    return
  }
  const skills = collection.skills ?? []
  if (skills.length === 0) {
    showToast(t('collections.noSkillsInCollection'), 'info')
    return
  }
  setBusy(collection.id)
  try {
    let installed = 0
    // Files left out because they are not text, as "skill/file".
    const skipped: string[] = []
    // When none installs, the first failure says why.
    let firstError: unknown = null
    for (const skill of skills) {
      try {
        const result = await smartInstallSkill(skill, ids)
        installed += 1
        for (const file of result.skippedBinaryFiles) skipped.push(`${skill.name}/${file}`)
      } catch (e) {
        console.error(`Failed to install skill ${skill.name}:`, e)
        firstError ??= e
      }
    }
    const failed = skills.length - installed
    const leftOut = skipped.length > 0 ? ` · ${t('collections.skippedFiles', { files: skipped.join(', ') })}` : ''
    if (installed === 0) showToast(withFailureReason(t('collections.installFailed'), firstError), 'error')
    // Some failed: say so, with both counts, rather than report a success.
    else if (failed > 0) showToast(t('collections.installedPartial', { installed: t('collections.skills', { count: installed }), failed, name: collection.name }) + leftOut, 'warning')
    else showToast(t('collections.installedCollection', { count: installed, name: collection.name }) + leftOut, leftOut ? 'warning' : 'success')
  } catch (e) {
    console.error('Install failed:', e)
    showToast(withFailureReason(t('collections.installFailed'), e), 'error')
  } finally {
    setBusy(null)
  }
}

export function CollectionsPage() {
  const { t, i18n: lang } = useTranslation()
  const collections = useAppStore((s) => s.collections)
  const setCollections = useAppStore((s) => s.setCollections)
  const { isAuthenticated, loading, reload } = useSavedListLoad('collections', fetchCollections, setCollections, 'collections')
  const [busyId, setBusyId] = useState<string | null>(null)
  // Kept while the page is shown, across reloads and a sign-out with a new sign-in.
  const [open, setOpen] = useState<Set<string>>(new Set())

  if (!isAuthenticated) {
    return <SignInGate icon={Folder} title={t('collections.signInTitle')} desc={t('collections.signInDesc')} />
  }

  const toggle = (id: string) =>
    setOpen((ids) => {
      const next = new Set(ids)
      if (next.has(id)) next.delete(id)
      else next.add(id)
      return next
    })

  return (
    <SavedPage ns="collections" loading={loading} onSync={() => void reload()}>
      {collections.length === 0 ? (
        loading ? (
          <LoadingList />
        ) : (
          <EmptyList icon={Folder} title={t('collections.noCollections')} visit={t('collections.visitVantorel')} path="/app/collections" />
        )
      ) : (
        <ul className="flex flex-col gap-3">
          {collections.map((collection) => {
            const skills = collection.skills ?? []
            const isOpen = open.has(collection.id)
            const busy = busyId === collection.id
            return (
              <li key={collection.id} className="card" data-testid="collection-card">
                <div className="flex items-center gap-3 p-4">
                  <button
                    type="button"
                    aria-expanded={isOpen}
                    onClick={() => toggle(collection.id)}
                    className="flex min-w-0 flex-1 items-center gap-3 text-left"
                  >
                    {isOpen ? <ChevronDown size={20} aria-hidden /> : <ChevronRight size={20} aria-hidden />}
                    <Folder size={20} aria-hidden />
                    <span className="min-w-0 flex-1">
                      <span className="block truncate font-bold">{collection.name}</span>
                      {typeof collection.description === 'string' && collection.description !== '' && (
                        <span className="block truncate text-sm text-muted-foreground" data-testid="collection-description">
                          {collection.description}
                        </span>
                      )}
                      <span className="block text-xs text-muted-foreground">
                        {t('collections.skills', { count: skills.length })}
                      </span>
                    </span>
                  </button>
                  <button
                    type="button"
                    disabled={busy || skills.length === 0}
                    onClick={() => void installCollection(collection, setBusyId)}
                    className="flex shrink-0 items-center gap-1.5 border-2 border-foreground bg-foreground px-3 py-1.5 text-xs font-semibold uppercase text-background disabled:cursor-not-allowed disabled:opacity-50"
                  >
                    {busy ? <LoaderCircle size={16} className="animate-spin" aria-hidden /> : <Download size={16} aria-hidden />}
                    {t('collections.installAll')}
                  </button>
                </div>
                {isOpen && skills.length > 0 && (
                  <ul className="divide-y divide-border border-t-2 border-border">
                    {skills.map((skill) => {
                      const skillBusy = busyId === skill.id
                      return (
                        <li key={skill.id} className="flex items-start gap-4 py-3 pl-12 pr-4" data-testid="collection-skill">
                          <div className="min-w-0 flex-1">
                            <h3 className="font-semibold">{skill.name}</h3>
                            <p className="text-sm text-muted-foreground">{t('collections.byAuthor', { name: skill.author })}</p>
                            <p className="line-clamp-2 text-sm">{shownDescription(skill, lang.language)}</p>
                          </div>
                          <div className="flex shrink-0 items-center gap-1">
                            <SkillLinkActions skill={skill} ns="collections" iconSize={16} />
                            <button
                              type="button"
                              disabled={skillBusy}
                              onClick={() => void installToDetectedTools(skill, skill.id, 'collections', setBusyId)}
                              className="ml-2 flex items-center gap-1 border-2 border-foreground bg-background px-2 py-1 text-xs font-semibold uppercase text-foreground disabled:cursor-not-allowed disabled:opacity-50"
                            >
                              {skillBusy ? <LoaderCircle size={14} className="animate-spin" aria-hidden /> : <Download size={14} aria-hidden />}
                              {t('collections.install')}
                            </button>
                          </div>
                        </li>
                      )
                    })}
                  </ul>
                )}
              </li>
            )
          })}
        </ul>
      )}
    </SavedPage>
  )
}

export default CollectionsPage
