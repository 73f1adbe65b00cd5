// The desktop the app runs on, as the web view reports it. Texts that name the system's own
// programs, such as its file manager, take it as their i18next context ("openInFinder_linux").
export type DesktopPlatform = 'macos' | 'windows' | 'linux'

export function desktopPlatform(platform: string = typeof navigator === 'undefined' ? '' : navigator.platform): DesktopPlatform {
  if (/^mac/i.test(platform)) return 'macos'
  if (/^win/i.test(platform)) return 'windows'
  return 'linux'
}
