// The sample server for the route tests: on a free loopback port, optionally signed in with the sample code.
import { createServer } from './server.mjs'

export async function startServer({ signIn = false } = {}) {
  const server = await createServer()
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const origin = `http://127.0.0.1:${server.address().port}`
  let token
  if (signIn) {
    const res = await fetch(`${origin}/api/v1/oauth/token`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ grant_type: 'authorization_code', code: 'ADA12345', client_id: 'vantorel-desktop', redirect_uri: 'desktop://callback' }),
    })
    token = (await res.json()).access_token
  }
  return { origin, token, close: () => server.close() }
}
