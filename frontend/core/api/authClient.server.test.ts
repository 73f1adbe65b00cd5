// @vitest-environment node
// Sign-in and the account calls against dev/fake-server.
import { useFakeServer } from '../../test/fakeServer'

vi.mock('../tokenVault', () => ({ whenTokensReady: () => Promise.resolve() }))

import { useAppStore } from '../store'
import { completeSignIn, createApiKey, deleteApiKey, fetchAccount, fetchApiKeys, fetchFavorites } from './authClient'

const server = useFakeServer()

it('signs in with a code, and a session the server dropped is refreshed after its 401', async () => {
  useAppStore.getState().logout()
  const user = await completeSignIn('ADA12345')
  expect(user.name).toBe('Ada Lovelace')
  expect(useAppStore.getState().favorites.map((f) => f.skill.slug)).toEqual(['pdf-tools', 'legacy-notes', 'changelog-writer'])
  expect(useAppStore.getState().collections.map((c) => c.name)).toEqual(['Document tools'])

  const before = useAppStore.getState().accessToken
  await fetch(`${server.origin}/__test/expire-tokens`, { method: 'POST' })
  const account = await fetchAccount()
  expect(account).toMatchObject({ tier: 'pro', credits: 1250 })
  expect(account.weeklyUsage?.[0].date).toBe(new Date().toISOString().slice(0, 10))
  expect(useAppStore.getState().accessToken).not.toBe(before)
})

it('creates, lists and deletes an API key', async () => {
  const created = await createApiKey('CI runner')
  expect(created.key.startsWith(created.key_prefix)).toBe(true)
  expect((await fetchApiKeys()).keys?.map((k) => k.name)).toContain('CI runner')
  await deleteApiKey(created.id)
  expect((await fetchApiKeys()).keys?.map((k) => k.name)).not.toContain('CI runner')
  await expect(createApiKey('  ')).rejects.toThrow('Key name is required')
})

it('a refresh token the server does not know signs the user out', async () => {
  useAppStore.setState({ refreshToken: 'vrt_unknown', tokenExpiresAt: 0 })
  await expect(fetchFavorites()).rejects.toThrow('Not authenticated')
  expect(useAppStore.getState().isAuthenticated).toBe(false)
})
