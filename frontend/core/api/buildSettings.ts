// Outside origins are build settings (CMake passes them to the Vite build);
// development and test builds point them at dev/fake-server.

function origin(value: string | undefined, fallback: string): string {
  const v = (value ?? '').trim()
  return (v || fallback).replace(/\/+$/, '')
}

// Read on each call: the values are constants of the build, and tests can
// point them at a loopback server.
function env(): Record<string, string | undefined> {
  return (import.meta.env ?? {}) as Record<string, string | undefined>
}

/** The server origin: scheme and host, no path, no trailing slash. */
export function getApiBaseUrl(): string {
  return origin(env().VITE_SITE_URL, 'https://vantorel.example')
}

/** The maker's web site (its home page), on the same site as the server. */
export function getWebsiteUrl(): string {
  return getApiBaseUrl()
}

export function getGitHubApiUrl(): string {
  return origin(env().VITE_GITHUB_API_URL, 'https://api.github.com')
}

export function getGitHubRawUrl(): string {
  return origin(env().VITE_GITHUB_RAW_URL, 'https://raw.githubusercontent.com')
}

/**
 * How long a GitHub request may go without receiving anything before it is given up.
 * A build setting so that test builds can wait less than the 30 s of a real build.
 */
export function getGitHubStallMs(): number {
  const ms = Number(env().VITE_GITHUB_STALL_MS)
  return Number.isFinite(ms) && ms > 0 ? ms : 30_000
}

/**
 * How long one skill's GitHub fetch may take in all, however steadily its replies trickle in:
 * far more than a 20 MB folder needs on a slow line. A build setting like the stall time.
 */
export function getGitHubDeadlineMs(): number {
  const ms = Number(env().VITE_GITHUB_DEADLINE_MS)
  return Number.isFinite(ms) && ms > 0 ? ms : 600_000
}

/**
 * How long a transfer of a skill's files to or from the server may go with no byte moving either
 * way before it is given up. A build setting so that test builds can wait less than 30 s.
 */
export function getServerStallMs(): number {
  const ms = Number(env().VITE_SERVER_STALL_MS)
  return Number.isFinite(ms) && ms > 0 ? ms : 30_000
}

/** When set, every tool icon is "<base>/<tool id>.png"; else each tool's own site. */
export function getToolIconBase(): string {
  return (env().VITE_TOOL_ICON_BASE ?? '').trim().replace(/\/+$/, '')
}

/** Web page of the project on GitHub, linked from the about block. */
export const GITHUB_PROJECT_URL = 'https://github.com/vantorel/vantorel-desktop'

/** The application's version, shown in the sidebar and the settings. */
export const APP_VERSION = '0.2.7'
