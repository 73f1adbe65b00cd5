import { installFakeBridge, type FakeBridge } from './testing/fakeBridge'

// A stand-in Secret Service keyed like the host plug-in; `down` makes every operation fail.
function secretService(bridge: FakeBridge, initial: Record<string, string> = {}, down = false) {
  const secrets = new Map(Object.entries(initial))
  const fail = () => {
    throw new Error('Secret Service unavailable: The name org.freedesktop.secrets was not provided')
  }
  bridge
    .on('plugin:secrets|get', ({ key }: { key: string }) => (down ? fail() : (secrets.get(key) ?? null)))
    .on('plugin:secrets|set', ({ key, value }: { key: string; value: string }) => (down ? fail() : void secrets.set(key, value)))
    .on('plugin:secrets|delete', ({ key }: { key: string }) => (down ? fail() : void secrets.delete(key)))
  return secrets
}

async function start(stored?: unknown) {
  localStorage.clear()
  if (stored !== undefined) localStorage.setItem('vantorel-desktop-storage', JSON.stringify(stored))
  vi.resetModules()
  const vault = await import('./tokenVault')
  const { useAppStore } = await import('./store')
  return { vault, useAppStore }
}

const plain = () => localStorage.getItem('vantorel-desktop-storage') ?? ''

let bridge: FakeBridge
beforeEach(() => {
  bridge = installFakeBridge()
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => {
  bridge.uninstall()
  vi.restoreAllMocks()
})

describe('with a Secret Service', () => {
  it('reads the tokens back at start, before anything else runs', async () => {
    secretService(bridge, { access_token: 'A', refresh_token: 'R' })
    const { vault, useAppStore } = await start({ state: { isAuthenticated: true, user: { name: 'Ann' }, tokenExpiresAt: 5 }, version: 0 })
    expect(useAppStore.getState().accessToken).toBeNull()
    await vault.whenTokensReady()
    expect(useAppStore.getState()).toMatchObject({ isAuthenticated: true, accessToken: 'A', refreshToken: 'R' })
    expect(vault.getVaultState()).toBe('available')
  })

  it('stores new tokens on sign-in and removes them on sign-out, in order', async () => {
    const secrets = secretService(bridge)
    const { vault, useAppStore } = await start()
    await vault.whenTokensReady()
    useAppStore.getState().login({ name: 'Ann' }, { accessToken: 'A', refreshToken: 'R', expiresAt: 1 })
    useAppStore.getState().updateTokens('A2', 2)
    await vault.tokenWritesSettled()
    expect(Object.fromEntries(secrets)).toEqual({ access_token: 'A2', refresh_token: 'R' })
    expect(plain()).not.toContain('A2')
    useAppStore.getState().logout()
    await vault.tokenWritesSettled()
    expect(secrets.size).toBe(0)
    expect(bridge.calls.filter((c) => c.name !== 'plugin:secrets|get').map((c) => c.name)).toEqual([
      'plugin:secrets|set',
      'plugin:secrets|set',
      'plugin:secrets|set',
      'plugin:secrets|delete',
      'plugin:secrets|delete',
    ])
  })

  it('moves tokens out of an old plain value into the Secret Service', async () => {
    const secrets = secretService(bridge)
    const { vault, useAppStore } = await start({
      state: { isAuthenticated: true, accessToken: 'oldA', refreshToken: 'oldR', tokenExpiresAt: 5 },
      version: 0,
    })
    await vault.whenTokensReady()
    await vault.tokenWritesSettled()
    expect(Object.fromEntries(secrets)).toEqual({ access_token: 'oldA', refresh_token: 'oldR' })
    expect(useAppStore.getState()).toMatchObject({ isAuthenticated: true, accessToken: 'oldA', refreshToken: 'oldR' })
    expect(plain()).not.toMatch(/oldA|oldR/)
    expect(JSON.parse(plain()).state.isAuthenticated).toBe(true)
  })
})

describe('a Secret Service that cannot store', () => {
  it('keeps the session in memory and tells the user', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    bridge
      .on('plugin:secrets|get', null)
      .on('plugin:secrets|set', () => {
        throw new Error('Secret Service unavailable: no default keyring')
      })
    const { vault, useAppStore } = await start()
    await vault.whenTokensReady()
    useAppStore.getState().login({ name: 'Ann' }, { accessToken: 'A', refreshToken: 'R', expiresAt: 1 })
    await vault.tokenWritesSettled()
    expect(vault.getVaultState()).toBe('unavailable')
    expect(useAppStore.getState()).toMatchObject({ isAuthenticated: true, accessToken: 'A' })
    expect(useAppStore.getState().toast?.type).toBe('warning')
  })
})

describe('without a Secret Service', () => {
  it('keeps tokens in memory only and tells the user at sign-in', async () => {
    secretService(bridge, {}, true)
    const { vault, useAppStore } = await start()
    await vault.whenTokensReady()
    expect(vault.getVaultState()).toBe('unavailable')
    useAppStore.getState().login({ name: 'Ann' }, { accessToken: 'A', refreshToken: 'R', expiresAt: 1 })
    expect(useAppStore.getState().accessToken).toBe('A')
    expect(plain()).not.toMatch(/"A"|"R"/)
    expect(useAppStore.getState().toast).toMatchObject({
      type: 'warning',
      message: 'Secure storage is unavailable: you will be asked to sign in again next time',
    })
    expect(bridge.callsOf('plugin:secrets|set')).toEqual([])
  })

  it('drops old plain tokens from storage but keeps them for this session', async () => {
    secretService(bridge, {}, true)
    const { vault, useAppStore } = await start({ state: { isAuthenticated: true, accessToken: 'oldA', refreshToken: 'oldR' }, version: 0 })
    await vault.whenTokensReady()
    expect(useAppStore.getState()).toMatchObject({ isAuthenticated: true, accessToken: 'oldA' })
    expect(plain()).not.toMatch(/oldA|oldR/)
    expect(useAppStore.getState().toast?.type).toBe('warning')
  })

  it('signs out a stored session whose tokens were not kept', async () => {
    secretService(bridge, {}, true)
    const { vault, useAppStore } = await start({
      state: { isAuthenticated: true, user: { name: 'Ann' }, favorites: [{ id: 'f' }], theme: 'light' },
      version: 0,
    })
    await vault.whenTokensReady()
    expect(useAppStore.getState()).toMatchObject({ isAuthenticated: false, user: null, favorites: [], theme: 'light' })
  })
})

describe('a sign-in during the read-back', () => {
  it('keeps the new session and stores its tokens', async () => {
    const pending: ((v: null) => void)[] = []
    const secrets = new Map<string, string>()
    bridge
      .on('plugin:secrets|get', () => new Promise((r) => pending.push(r)))
      .on('plugin:secrets|set', ({ key, value }: { key: string; value: string }) => void secrets.set(key, value))
    const { vault, useAppStore } = await start()
    const ready = vault.whenTokensReady()
    useAppStore.getState().login({ name: 'Ann' }, { accessToken: 'A', refreshToken: 'R', expiresAt: 1 })
    await vi.waitFor(() => expect(pending).toHaveLength(2))
    pending.forEach((r) => r(null))
    await ready
    await vault.tokenWritesSettled()
    expect(useAppStore.getState()).toMatchObject({ isAuthenticated: true, accessToken: 'A', refreshToken: 'R' })
    expect(Object.fromEntries(secrets)).toEqual({ access_token: 'A', refresh_token: 'R' })
  })
})
