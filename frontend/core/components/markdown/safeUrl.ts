// Markdown from outside: only web and mail links survive; images keep http(s) or data addresses.
export function safeUrl(url: string, key: string): string {
  const trimmed = url.trim()
  if (/^(https?:|mailto:)/i.test(trimmed)) return trimmed
  if (key === 'src' && /^data:image\//i.test(trimmed)) return trimmed
  if (trimmed.startsWith('#')) return trimmed
  return ''
}
