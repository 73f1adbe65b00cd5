// Numbers, money and dates in the interface language, never the web view's own locale:
// a Chinese interface on an English system still reads "2027年1月15日".
// The library's one instance, which core/i18n sets up; read directly so that module can use these too.
import i18n from 'i18next'

/** The formatting locale of an interface language: Chinese for any "zh" code, else English. */
export function formatLocale(language: string | undefined = i18n.language): string {
  return (language ?? '').toLowerCase().startsWith('zh') ? 'zh-CN' : 'en-US'
}

// Building an Intl formatter costs far more than using one; lists and counters format often.
const cache = new Map<string, Intl.NumberFormat | Intl.DateTimeFormat>()
function cached<T extends Intl.NumberFormat | Intl.DateTimeFormat>(kind: string, locale: string, options: object, make: () => T): T {
  const key = `${kind}|${locale}|${JSON.stringify(options)}`
  let found = cache.get(key) as T | undefined
  if (!found) {
    found = make()
    cache.set(key, found)
  }
  return found
}

/** Options for a measure shown to the nearest tenth (sizes, scores). */
export const ONE_DECIMAL: Intl.NumberFormatOptions = { minimumFractionDigits: 1, maximumFractionDigits: 1 }

/** A count or measure with the digit grouping of the interface language. */
export function formatNumber(value: number, options: Intl.NumberFormatOptions = {}, language?: string): string {
  const locale = formatLocale(language)
  return cached('n', locale, options, () => new Intl.NumberFormat(locale, options)).format(value)
}

/**
 * An amount of money; `digits` fixes the decimals shown (wallets show four). The sign is the
 * currency's own narrow one in every language: Chinese would otherwise write dollars as "US$".
 */
export function formatMoney(amount: number, currency = 'USD', digits = 2, language?: string): string {
  return formatNumber(
    amount,
    { style: 'currency', currency, currencyDisplay: 'narrowSymbol', minimumFractionDigits: digits, maximumFractionDigits: digits },
    language,
  )
}

export type DateStyle = 'date' | 'dateTime' | 'time' | 'weekday'

const DATE_OPTIONS: Record<DateStyle, Intl.DateTimeFormatOptions> = {
  date: { year: 'numeric', month: 'short', day: 'numeric' },
  dateTime: { year: 'numeric', month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' },
  time: { hour: '2-digit', minute: '2-digit', second: '2-digit' },
  weekday: { weekday: 'narrow' },
}

/**
 * A moment in local time. An absent value gives "", one that is no date is shown as it came,
 * so a server's odd value stays visible instead of reading "Invalid Date".
 */
export function formatDate(value: string | number | Date | null | undefined, style: DateStyle = 'date', language?: string): string {
  if (value === null || value === undefined || value === '') return ''
  const date = value instanceof Date ? value : new Date(value)
  if (Number.isNaN(date.getTime())) return String(value)
  const locale = formatLocale(language)
  return cached('d', locale, DATE_OPTIONS[style], () => new Intl.DateTimeFormat(locale, DATE_OPTIONS[style])).format(date)
}
