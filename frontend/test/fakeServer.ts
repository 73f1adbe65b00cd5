// Starts dev/fake-server on a free loopback port and points the build
// settings of the server and GitHub origins at it.
import type { AddressInfo } from 'node:net'
import type { Server } from 'node:http'
import path from 'node:path'
import { pathToFileURL } from 'node:url'

export interface RunningFakeServer {
  origin: string
  close(): Promise<void>
}

export async function startFakeServer(): Promise<RunningFakeServer> {
  // Plain Node code outside the front end: run these tests in the node environment.
  const modulePath = pathToFileURL(path.resolve(__dirname, '../../dev/fake-server/server.mjs')).href
  const { createServer } = (await import(/* @vite-ignore */ modulePath)) as { createServer: () => Promise<Server> }
  const server = await createServer()
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve))
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`
  vi.stubEnv('VITE_SITE_URL', origin)
  vi.stubEnv('VITE_GITHUB_API_URL', `${origin}/github-api`)
  vi.stubEnv('VITE_GITHUB_RAW_URL', `${origin}/github-raw`)
  return {
    origin,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections?.()
        server.close(() => resolve())
      }),
  }
}

/** Signs in on the fake server with a sample code and returns its tokens. */
export async function fakeServerTokens(origin: string, code = 'ADA12345') {
  const res = await fetch(`${origin}/api/v1/oauth/token`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ grant_type: 'authorization_code', code, client_id: 'vantorel-desktop', redirect_uri: 'desktop://callback' }),
  })
  return (await res.json()) as { access_token: string; refresh_token: string; expires_in: number }
}

/** Runs the fake server for the test file (console output of the clients muted). */
export function useFakeServer(): { readonly origin: string } {
  let server: RunningFakeServer | null = null
  beforeAll(async () => {
    server = await startFakeServer()
    for (const spy of ['log', 'warn', 'error'] as const) vi.spyOn(console, spy).mockImplementation(() => {})
  })
  afterAll(async () => {
    vi.unstubAllEnvs()
    vi.restoreAllMocks()
    await server?.close()
  })
  return {
    get origin() {
      return server!.origin
    },
  }
}
