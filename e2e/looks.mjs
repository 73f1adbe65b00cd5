// Shared by the look tests: colours as the page draws them, the theme switch, screenshots on request.
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { By, Key } from 'selenium-webdriver'
import { waitFor } from './harness.mjs'

// Page-side helpers: colours as drawn (alpha laid over what is behind) and their contrast ratio.
export const COLOUR_HELPERS = `
  // Computed colours come as rgb(), color(srgb) or, for mixed ones, oklab(): all to sRGB from 0 to 1.
  const parse = (text) => {
    const m = text.match(/^(rgba?|color|oklab)\\((?:srgb )?([^)]*)\\)$/)
    if (!m) throw new Error('unknown colour ' + text)
    const parts = m[2].split(/[\\s,\\/]+/).filter(Boolean)
    const num = (p, scale) => (p.endsWith('%') ? parseFloat(p) / 100 : parseFloat(p) / scale)
    const alpha = parts[3] === undefined ? 1 : num(parts[3], 1)
    if (m[1] !== 'oklab') {
      const scale = m[1] === 'color' ? 1 : 255
      return [num(parts[0], scale), num(parts[1], scale), num(parts[2], scale), alpha]
    }
    const [L, a, b] = parts.slice(0, 3).map((p) => parseFloat(p))
    const l = (L + 0.3963377774 * a + 0.2158037573 * b) ** 3
    const mm = (L - 0.1055613458 * a - 0.0638541728 * b) ** 3
    const s = (L - 0.0894841775 * a - 1.291485548 * b) ** 3
    const linear = [
      4.0767416621 * l - 3.3077115913 * mm + 0.2309699292 * s,
      -1.2684380046 * l + 2.6097574011 * mm - 0.3413193965 * s,
      -0.0041960863 * l - 0.7034186147 * mm + 1.707614701 * s,
    ]
    const encode = (v) => Math.min(1, Math.max(0, v <= 0.0031308 ? 12.92 * v : 1.055 * v ** (1 / 2.4) - 0.055))
    return [...linear.map(encode), alpha]
  }
  const over = (top, under) => [0, 1, 2].map((i) => top[3] * top[i] + (1 - top[3]) * under[i]).concat(1)
  // The colour behind an element: its ancestors' backgrounds laid over one another.
  const behind = (el) => {
    const chain = []
    for (let e = el.parentElement; e; e = e.parentElement) chain.unshift(e)
    return chain.reduce((acc, e) => over(parse(getComputedStyle(e).backgroundColor), acc), [1, 1, 1, 1])
  }
  const luminance = (c) => {
    const [r, g, b] = c.slice(0, 3).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b
  }
  const contrast = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x)
    return (hi + 0.05) / (lo + 0.05)
  }
  // The contrast of an element's frame against what surrounds it.
  const frameContrast = (el) => {
    const back = behind(el)
    return contrast(over(parse(getComputedStyle(el).borderTopColor), back), back)
  }
`


// What draws a focus ring, as computed: an outline or a box shadow that has width and colour. A
// select the web view draws itself (appearance not "none") paints neither, whatever they compute to.
export const FOCUS_RING = `const s = getComputedStyle(arguments[0])
  // Colours come as rgb(), rgba() or color(srgb …), the last two with an alpha that may be 0 (black
  // as rgb() ends in ", 0)" too, and is seen).
  const seen = (colour) => colour !== 'transparent' && !/(rgba\\([^)]*,|\\/)\\s*0\\)$/.test(colour)
  const outline = s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) > 0 && seen(s.outlineColor)
  const spreads = s.boxShadow.split(/,(?![^(]*\\))/).map((part) => {
    const colour = (part.match(/(rgba?|color|oklab)\\([^)]*\\)/) || ['transparent'])[0]
    const lengths = part.replace(colour, '').trim().split(/\\s+/).map(parseFloat)
    return seen(colour) && lengths.length >= 4 ? lengths[3] : 0
  })
  return {
    look: [s.outlineStyle, s.outlineWidth, s.outlineColor, s.boxShadow].join(' '),
    drawn: outline || spreads.some((spread) => spread > 0),
    // The widest of them: a shadow of 1 px round a box is its edge, not a ring.
    width: Math.max(outline ? parseFloat(s.outlineWidth) : 0, ...spreads),
    native: (s.appearance || s.webkitAppearance) !== 'none',
    focused: document.activeElement === arguments[0],
  }`

export const THEME_LABELS = { light: ['Light', '浅色'], dark: ['Dark', '深色'] }
const xpathText = (text) => `normalize-space(.)=${JSON.stringify(text)}`

export function looksHelpers(app) {
  const { driver } = app
  const button = (text) =>
    waitFor(async () => (await driver.findElements(By.xpath(`//button[${xpathText(text)}]`)))[0], { what: `the button "${text}"` })
  return {
    button,
    async openAppearance() {
      await app.open('/settings')
      const section = By.xpath(`//button[.//*[${xpathText('Appearance')}]]`)
      await (await waitFor(async () => (await driver.findElements(section))[0], { what: 'the appearance section' })).click()
      await button('English')
    },
    // Signs in with the sample code and waits for the signed-in shell, the code dialog gone.
    async signIn() {
      await app.signIn()
      const count = async (css) => (await driver.findElements(By.css(css))).length
      await waitFor(async () => (await count('[data-testid="account-button"]')) > 0, { what: 'the signed-in user' })
      await waitFor(async () => (await count('[role="dialog"]')) === 0, { what: 'the sign-in dialog to close' })
    },
    // Works in either language.
    async chooseTheme(theme) {
      const [en, zh] = THEME_LABELS[theme]
      await (await driver.findElement(By.xpath(`//button[${xpathText(en)} or ${xpathText(zh)}]`))).click()
      const dark = () => driver.executeScript('return document.documentElement.classList.contains("dark")')
      await waitFor(async () => (await dark()) === (theme === 'dark'), { what: `the ${theme} theme` })
    },
    // With E2E_SHOTS set to a folder, a screenshot of the display to look at by eye (after app.axe(),
    // which waits for transitions to end). The driver's own
    // snapshot never answers once the page has switched color-scheme to dark (the window paints on).
    async shot(name) {
      if (!process.env.E2E_SHOTS) return
      fs.mkdirSync(process.env.E2E_SHOTS, { recursive: true })
      execFileSync('import', ['-window', 'root', path.join(process.env.E2E_SHOTS, `${name}.png`)])
    },
  }
}

// A block wider than its place, focused: what names it, its place in the tab order, and whether the
// arrow keys then scroll it (waited for); null if it does not overflow or cannot take the focus.
export async function scrollByKeys(app, css) {
  const { driver } = app
  const block = await driver.executeScript(
    `const el = document.querySelector(arguments[0]); el.focus()
     return el.scrollWidth > el.clientWidth && document.activeElement === el ? { tabIndex: el.tabIndex, name: el.getAttribute('aria-label') } : null`,
    css,
  )
  if (!block) return null
  await driver.actions().sendKeys(Key.ARROW_RIGHT, Key.ARROW_RIGHT).perform()
  await waitFor(() => driver.executeScript('return document.querySelector(arguments[0]).scrollLeft > 0', css), { what: 'the arrow keys to scroll the block' })
  return block
}
