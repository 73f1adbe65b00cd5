import { desktopPlatform } from './platform'

it.each([
  ['Linux x86_64', 'linux'],
  ['Linux aarch64', 'linux'],
  ['MacIntel', 'macos'],
  ['Win32', 'windows'],
  ['', 'linux'],
])('the web view platform %j is %s', (platform, expected) => {
  expect(desktopPlatform(platform)).toBe(expected)
})
