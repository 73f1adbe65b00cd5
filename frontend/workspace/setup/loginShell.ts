// Commands run in the user's login shell, so the PATH and settings of their profile apply.
// The command travels as a positional argument of a fixed launcher: it is never re-quoted.
const LAUNCH = 'exec "${SHELL:-/bin/sh}" -l -c "$1"'
// With no working folder, a fresh private folder: an agent never starts in the home folder.
const LAUNCH_IN_TEMP = 'd=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-run-XXXXXX") && cd "$d" && exec "${SHELL:-/bin/sh}" -l -c "$1"'

export interface ShellLaunch {
  file: string
  args: string[]
}

export function loginShellLaunch(command: string, opts: { freshFolder?: boolean } = {}): ShellLaunch {
  return { file: '/bin/sh', args: ['-c', opts.freshFolder ? LAUNCH_IN_TEMP : LAUNCH, 'sh', command] }
}
