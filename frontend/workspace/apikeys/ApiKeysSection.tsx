// Settings section: wallet, the account's API keys, and the agent's key on this machine.
import { useCallback, useEffect, useRef, useState } from 'react'
import type { TFunction } from 'i18next'
import { Check, Copy, ExternalLink, Key, Plus, RefreshCw, Settings2, Trash2, TriangleAlert } from 'lucide-react'
import { hostBridge, invoke } from '@core/bridge'
import { useAppStore } from '@core/store'
import { authClient } from '@core/api/authClient'
import { getApiBaseUrl } from '@core/api/buildSettings'
import { useAccountData } from '@core/api/useAccountData'
import { SectionHeading } from '@core/settings/layout'
import { LoadingBlocks, SignedOutBox } from '@core/settings/accountPanels'
import { Button, Input, useDialogFocus } from '@core/components/ui'
import { cn } from '@core/lib/utils'
import { WebviewModal } from './WebviewModal'
import { formatMoney } from '@core/lib/format'
import { Backdrop } from '@core/components/ui/backdrop'

interface ConfigStatus {
  base_url: string | null
  api_key_set: boolean
  api_key_preview: string | null
}

const card = 'rounded-[8px] border border-border-light p-4 shadow-minimal'

export function ApiKeysSection({ t }: { t: TFunction }) {
  const isAuthenticated = useAppStore((s) => s.isAuthenticated)
  const { walletData, apiKeys, loading, error, loadWalletData, loadApiKeys, invalidateApiKeys } = useAccountData()

  const [formOpen, setFormOpen] = useState(false)
  const [keyName, setKeyName] = useState('')
  const [newKey, setNewKey] = useState<string | null>(null)
  const [copied, setCopied] = useState(false)
  const [creating, setCreating] = useState(false)
  const [config, setConfig] = useState<ConfigStatus | null>(null)
  const [configOpen, setConfigOpen] = useState(false)
  const configPanel = useRef<HTMLDivElement>(null)
  const [configKey, setConfigKey] = useState('')
  const [saving, setSaving] = useState(false)
  const [topUpOpen, setTopUpOpen] = useState(false)
  const closeConfig = () => {
    setConfigOpen(false)
    setConfigKey('')
  }
  useDialogFocus(configPanel, { open: configOpen, onEscape: closeConfig })
  const alive = useRef(true)
  useEffect(
    () => () => {
      alive.current = false
    },
    [],
  )

  const site = getApiBaseUrl()
  const toast = (message: string, type: 'success' | 'error') => useAppStore.getState().showToast(message, type)

  const loadClaudeConfig = useCallback(async () => {
    try {
      const status = await invoke<{ config: ConfigStatus }>('check_dependencies')
      if (alive.current) setConfig(status.config)
    } catch (e) {
      console.error('Failed to load Claude config:', e)
    }
  }, [])

  const reloadSection = useCallback(async () => {
    await Promise.all([loadWalletData(), loadApiKeys()])
    await loadClaudeConfig()
  }, [loadWalletData, loadApiKeys, loadClaudeConfig])

  useEffect(() => {
    if (isAuthenticated) void reloadSection()
  }, [isAuthenticated, reloadSection])

  const handleSaveConfig = async () => {
    const key = configKey.trim()
    if (key === '') return
    setSaving(true)
    try {
      await invoke('configure_claude_code', { apiKey: key })
      toast(t('settings.apiConfigured'), 'success')
      setConfigOpen(false)
      setConfigKey('')
      await loadClaudeConfig()
    } catch (e) {
      toast(String(e), 'error')
    } finally {
      if (alive.current) setSaving(false)
    }
  }

  const handleRemoveConfig = async () => {
    if (!(await hostBridge.confirm(t('settings.confirmRemoveConfig')))) return
    try {
      await invoke('remove_claude_code_config')
      toast(t('settings.apiConfigRemoved'), 'success')
      await loadClaudeConfig()
    } catch (e) {
      toast(String(e), 'error')
    }
  }

  const handleCreateKey = async () => {
    if (keyName.trim() === '') return
    setCreating(true)
    try {
      const reply = await authClient.createApiKey(keyName)
      if (reply?.key) {
        setNewKey(reply.key)
        setKeyName('')
        setFormOpen(false)
        invalidateApiKeys()
        await loadApiKeys(true)
      }
    } catch (e) {
      const message = e instanceof Error ? e.message : String(e ?? '')
      toast(message || t('settings.createKeyFailed'), 'error')
    } finally {
      if (alive.current) setCreating(false)
    }
  }

  const handleDeleteKey = async (id: string) => {
    if (!(await hostBridge.confirm(t('settings.confirmDeleteKey')))) return
    try {
      await authClient.deleteApiKey(id)
    } catch {
      toast(t('settings.deleteKeyFailed'), 'error')
      return
    }
    invalidateApiKeys()
    await loadApiKeys(true)
    toast(t('settings.keyDeleted'), 'success')
  }

  const handleCopyKey = async () => {
    if (!newKey) return
    try {
      await navigator.clipboard.writeText(newKey)
      setCopied(true)
      setTimeout(() => alive.current && setCopied(false), 2000)
    } catch {
      // nothing changes
    }
  }

  if (!isAuthenticated) return <SignedOutBox title={t('settingsNav.apiKeys')} description={t('settings.apiKeysDesc')} t={t} />
  if (loading) return <LoadingBlocks title={t('settingsNav.apiKeys')} heights={['h-32', 'h-48']} />

  const balance = walletData?.balance ?? 0
  const keySet = config?.api_key_set === true
  return (
    <div className="space-y-6" data-testid="api-keys-section">
      <SectionHeading title={t('settingsNav.apiKeys')} description={t('settings.apiKeysDesc')} />

      <div className="grid grid-cols-2 gap-4">
        <div className={card}>
          <div className="mb-3 flex items-center gap-2">
            <span className="flex h-8 w-8 items-center justify-center bg-green-600 font-bold text-white">$</span>
            <h3 className="font-semibold">{t('settings.wallet')}</h3>
          </div>
          <p className="mb-3 text-2xl font-bold" data-testid="wallet-amount">
            {formatMoney(balance, 'USD', 4)} <span className="text-sm font-normal text-muted-foreground">{walletData?.currency || 'USD'}</span>
          </p>
          <Button className="w-full" onClick={() => setTopUpOpen(true)}>
            {t('settings.topUp')}
          </Button>
        </div>

        <div className={card}>
          <div className="mb-3 flex items-center gap-2">
            <span className="flex h-8 w-8 items-center justify-center bg-purple-600 text-white">
              <Key size={16} />
            </span>
            <h3 className="flex-1 font-semibold">{t('settings.apiKeysTitle')}</h3>
            {!newKey && (
              <Button size="sm" variant="outline" onClick={() => setFormOpen((o) => !o)}>
                <Plus size={14} />
                {t('settings.newKey')}
              </Button>
            )}
          </div>
          {newKey && (
            <div className="mb-3 space-y-2 rounded-[8px] border border-green-600/50 bg-green-500/10 p-3 text-sm" data-testid="new-key">
              <div className="flex items-center gap-2 font-medium">
                <TriangleAlert size={14} />
                {t('settings.saveKeyWarning')}
              </div>
              <div className="flex items-center gap-2">
                <code className="min-w-0 flex-1 break-all rounded bg-background p-2 font-mono text-xs">{newKey}</code>
                <Button variant="ghost" size="icon" aria-label={t('common.copy')} onClick={() => void handleCopyKey()}>
                  {copied ? <Check size={14} /> : <Copy size={14} />}
                </Button>
              </div>
              <div className="text-right">
                <Button variant="link" size="sm" onClick={() => setNewKey(null)}>
                  {t('settings.iHaveSavedIt')}
                </Button>
              </div>
            </div>
          )}
          {formOpen && !newKey && (
            <div className="mb-3 flex gap-2">
              <Input
                autoFocus
                aria-label={t('settings.keyNamePlaceholder')}
                placeholder={t('settings.keyNamePlaceholder')}
                value={keyName}
                onChange={(e) => setKeyName(e.target.value)}
              />
              <Button onClick={() => void handleCreateKey()} disabled={creating || keyName === ''}>
                {creating ? '...' : t('settings.create')}
              </Button>
            </div>
          )}
          <div className="max-h-[200px] space-y-1 overflow-y-auto">
            {error && (
              <div className="flex items-center justify-between gap-2 rounded-[8px] border border-dashed border-red-500 p-2 text-sm text-red-600">
                <span>{error}</span>
                <Button size="sm" variant="ghost" onClick={() => void reloadSection()}>
                  {t('common.refresh')}
                </Button>
              </div>
            )}
            {!error && apiKeys.length === 0 && !newKey && <p className="text-sm italic text-muted-foreground">{t('settings.noKeys')}</p>}
            {apiKeys.map((k) => (
              <div key={k.id} className="group flex items-center gap-2 rounded-[6px] px-2 py-1 hover:bg-secondary/50" data-testid="api-key-row">
                <div className="min-w-0 flex-1">
                  <div className="truncate font-bold">{k.name}</div>
                  <div className="truncate font-mono text-xs text-muted-foreground">{k.key_prefix}</div>
                </div>
                <Button
                  variant="ghost"
                  size="icon"
                  aria-label={`${t('common.delete')} ${k.name}`}
                  className="opacity-0 focus-visible:opacity-100 group-hover:opacity-100"
                  onClick={() => void handleDeleteKey(k.id)}
                >
                  <Trash2 size={14} />
                </Button>
              </div>
            ))}
          </div>
        </div>
      </div>

      <div className={card}>
        <div className="mb-3 flex items-center gap-2">
          <span className="flex h-8 w-8 items-center justify-center bg-orange-500 text-white">
            <Settings2 size={16} />
          </span>
          <div>
            <h3 className="font-semibold">{t('settings.claudeCodeConfig')}</h3>
            <p className="text-xs text-muted-foreground">{t('settings.claudeCodeConfigDesc')}</p>
          </div>
        </div>
        <div className="mb-3 flex items-center justify-between rounded-[8px] bg-secondary/50 p-3">
          <div>
            <div className="text-xs text-muted-foreground">{t('settings.configuredApiKey')}</div>
            {keySet ? (
              <code className="font-mono text-sm" data-testid="configured-key">
                {config?.api_key_preview}
              </code>
            ) : (
              <span className="text-sm italic text-muted-foreground" data-testid="configured-key">
                {t('settings.notConfigured')}
              </span>
            )}
          </div>
          <span className={cn('h-2.5 w-2.5 rounded-full', keySet ? 'bg-green-500' : 'bg-gray-400')} />
        </div>
        <div className="flex gap-2">
          <Button className="flex-1" variant="outline" onClick={() => setConfigOpen(true)}>
            <RefreshCw size={14} />
            {keySet ? t('settings.reconfigureApiKey') : t('setup.configure')}
          </Button>
          {keySet && (
            <Button className="bg-red-600 text-white hover:bg-red-700" aria-label={t('settings.apiConfigRemoveLabel')} onClick={() => void handleRemoveConfig()}>
              <Trash2 size={14} />
            </Button>
          )}
        </div>
      </div>

      <div className={card}>
        <div className="mb-3 flex items-center gap-2 font-semibold">
          <Key size={16} />
          {t('settings.quickStart')}
        </div>
        <div className="space-y-2 rounded-[8px] bg-secondary/50 p-3 text-sm">
          <div className="text-xs font-medium text-muted-foreground">{t('settings.anthropicProxy')}</div>
          <div>
            <div className="text-xs">{t('settings.quickStartStep1')}</div>
            <code className="block break-all bg-background p-2 font-mono text-xs">export ANTHROPIC_BASE_URL={site}/api/v1/anthropic</code>
          </div>
          <div>
            <div className="text-xs">{t('settings.quickStartStep2')}</div>
            <code className="block bg-background p-2 font-mono text-xs">export ANTHROPIC_API_KEY=YOUR_KEY</code>
          </div>
        </div>
      </div>

      <Button variant="outline" className="w-full" onClick={() => void hostBridge.open(`${site}/web/account/developer`).catch(() => {})}>
        <ExternalLink size={14} />
        {t('settings.viewDeveloperPage')}
      </Button>

      {configOpen && (
        <Backdrop className="flex items-center justify-center bg-black/50">
          <div ref={configPanel} role="dialog" aria-modal="true" aria-labelledby="claude-config-title" className="w-full max-w-md space-y-3 rounded-[8px] bg-background p-6 shadow-middle">
            <h3 id="claude-config-title" className="font-semibold">
              {t('settings.claudeCodeConfig')}
            </h3>
            <p className="text-sm text-muted-foreground">{t('settings.claudeCodeConfigDesc')}</p>
            <Input
              autoFocus
              autoComplete="off"
              spellCheck={false}
              aria-label={t('settings.configuredApiKey')}
              className="font-mono"
              placeholder={t('settings.apiKeyPlaceholder')}
              value={configKey}
              onChange={(e) => setConfigKey(e.target.value)}
            />
            <div className="flex justify-end gap-2">
              <Button variant="outline" onClick={closeConfig}>
                {t('common.cancel')}
              </Button>
              <Button onClick={() => void handleSaveConfig()} disabled={saving || configKey.trim() === ''}>
                {saving ? '...' : t('setup.configure')}
              </Button>
            </div>
          </div>
        </Backdrop>
      )}

      <WebviewModal
        isOpen={topUpOpen}
        url={`${site}/web/account/developer?embed=1`}
        title={t('webview.topUp')}
        onClose={() => {
          setTopUpOpen(false)
          void loadWalletData(true)
        }}
      />
    </div>
  )
}

export default ApiKeysSection
