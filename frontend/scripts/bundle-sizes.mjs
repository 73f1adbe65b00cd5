// Prints the initial and total script sizes of the built front end (dist/), minified and brotli.
// Initial = the entry script plus the chunks index.html preloads; the rest loads with routes and editors.
import { readFileSync, readdirSync } from 'node:fs'
import { join } from 'node:path'
import { brotliCompressSync, constants } from 'node:zlib'

const dist = new URL('../dist/', import.meta.url).pathname
const html = readFileSync(join(dist, 'index.html'), 'utf8')
const initial = new Set([...html.matchAll(/(?:src|href)="\/?(assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]))
const assets = readdirSync(join(dist, 'assets')).map((f) => `assets/${f}`)

const size = (files) =>
  files.reduce(
    (acc, f) => {
      const bytes = readFileSync(join(dist, f))
      acc.min += bytes.length
      acc.br += brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length
      return acc
    },
    { min: 0, br: 0 },
  )
const kb = (n) => `${(n / 1024).toFixed(1)} KiB`
const line = (label, files) => {
  const s = size(files)
  console.log(`${label.padEnd(16)} ${String(files.length).padStart(3)} files  ${kb(s.min).padStart(11)} minified  ${kb(s.br).padStart(10)} brotli`)
}
const js = (files) => files.filter((f) => f.endsWith('.js'))
const css = (files) => files.filter((f) => f.endsWith('.css'))
line('initial script', js([...initial]))
line('initial css', css([...initial]))
line('all scripts', js(assets))
line('all css', css(assets))
