import i18n from '../i18n'
import { formatDate, formatLocale, formatMoney, formatNumber } from './format'

// Local times, so the table holds in every time zone.
const day = new Date(2027, 0, 15, 9, 5, 7)

describe.each([
  {
    lang: 'en',
    number: '1,234,567',
    fraction: '3.5',
    money: '$12.35',
    wallet: '$0.1234',
    euro: '€1,000.00',
    date: 'Jan 15, 2027',
    dateTime: 'Jan 15, 2027, 09:05 AM',
    time: '09:05:07 AM',
    weekday: 'F',
  },
  {
    lang: 'zh',
    number: '1,234,567',
    fraction: '3.5',
    money: '$12.35',
    wallet: '$0.1234',
    euro: '€1,000.00',
    date: '2027年1月15日',
    dateTime: '2027年1月15日 09:05',
    time: '09:05:07',
    weekday: '五',
  },
])('in $lang', (row) => {
  it('formats numbers', () => {
    expect(formatNumber(1234567, {}, row.lang)).toBe(row.number)
    expect(formatNumber(3.5, {}, row.lang)).toBe(row.fraction)
  })
  it('formats money', () => {
    expect(formatMoney(12.345, 'USD', 2, row.lang)).toBe(row.money)
    expect(formatMoney(0.12341, 'USD', 4, row.lang)).toBe(row.wallet)
    expect(formatMoney(1000, 'EUR', 2, row.lang)).toBe(row.euro)
  })
  it('formats dates', () => {
    expect(formatDate(day, 'date', row.lang)).toBe(row.date)
    expect(formatDate(day.getTime(), 'dateTime', row.lang)).toBe(row.dateTime)
    expect(formatDate(day, 'time', row.lang)).toBe(row.time)
    expect(formatDate(day, 'weekday', row.lang)).toBe(row.weekday)
  })
})

it.each([
  ['zh', 'zh-CN'],
  ['zh-TW', 'zh-CN'],
  ['en', 'en-US'],
  ['fr', 'en-US'],
  ['', 'en-US'],
])('the language %j formats as %s', (lang, locale) => {
  expect(formatLocale(lang)).toBe(locale)
})

it.each([
  [undefined, ''],
  [null, ''],
  ['', ''],
  ['not a date', 'not a date'],
])('the date %j shows as %j', (value, shown) => {
  expect(formatDate(value)).toBe(shown)
})

describe('following the interface language', () => {
  afterEach(() => i18n.changeLanguage('en'))

  it('formats in the current language when none is given, whatever the web view locale', async () => {
    await i18n.changeLanguage('zh')
    expect(formatDate('2027-01-15T12:00:00')).toBe('2027年1月15日')
    await i18n.changeLanguage('en')
    expect(formatDate('2027-01-15T12:00:00')).toBe('Jan 15, 2027')
  })

  it('groups the numbers put into texts', async () => {
    expect(i18n.t('discover.skillsCount', { count: 12345 })).toBe('12,345 skills')
    expect(i18n.t('discover.skillsCount', { count: 1 })).toBe('1 skill')
    await i18n.changeLanguage('zh')
    expect(i18n.t('discover.skillsCount', { count: 12345 })).toBe('12,345 个技能')
    // Strings pass through untouched.
    expect(i18n.t('skillCard.by', { name: '1000' })).toBe('作者 1000')
  })
})
