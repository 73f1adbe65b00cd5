// Programs run with the environment of the user's login shell, so the PATH and settings of
// their profile apply. The login shell may be any shell (sh, bash, zsh, fish, tcsh ...), each
// with its own quoting, so no text it parses ever holds the program's arguments: they travel
// in the launcher's own argument list and then in the environment, and are handed back as an
// argument vector by /bin/sh.

// Runs after the profile, in /bin/sh. The app's PATH is searched after the profile's: a
// profile that resets PATH must not hide a program the app found. A profile may change
// folder, so the folder is entered again. Input comes back from the terminal, since the login
// shell read its one command from standard input.
const RESUME = [
  'set -f',
  'IFS=:',
  'for dir in $VANTOREL_APP_PATH; do case $dir in /*) PATH="${PATH:+$PATH:}$dir" ;; esac; done',
  'unset IFS',
  'set +f',
  'export PATH',
  'cd "$VANTOREL_DIR" || exit 1',
  '(: </dev/tty) 2>/dev/null && exec </dev/tty',
  'set --',
  'i=0',
  'while [ "$i" -lt "$VANTOREL_ARGC" ]; do',
  '  i=$((i + 1))',
  '  eval "set -- \\"\\$@\\" \\"\\$VANTOREL_ARG_$i\\""',
  '  unset "VANTOREL_ARG_$i"',
  'done',
  'unset VANTOREL_ARGC VANTOREL_APP_PATH VANTOREL_DIR VANTOREL_RESUME dir i',
  'exec "$@"',
].join('\n')

// The only text the login shell reads, the same in every shell's syntax. tcsh takes "-l" only
// as its sole option, so the command comes on standard input rather than with "-c".
const LOGIN_COMMAND = `exec /bin/sh -c 'eval "$VANTOREL_RESUME"'`

// $1 is the resuming script, $2 "fresh" (start in a new private folder) or "here"; the program
// and its arguments follow.
const LAUNCH = [
  'if [ "$2" = fresh ]; then d=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-run-XXXXXX") && cd "$d" || exit 1; fi',
  'export VANTOREL_RESUME="$1"',
  'shift 2',
  'export VANTOREL_DIR="$PWD" VANTOREL_APP_PATH="$PATH" VANTOREL_ARGC=$#',
  'i=0',
  'for a do i=$((i + 1)); export "VANTOREL_ARG_$i=$a"; done',
  'login=$SHELL',
  '[ -n "$login" ] || login=$(getent passwd "$(id -u)" | cut -d: -f7)',
  'case $login in /*) [ -f "$login" ] && [ -x "$login" ] || login=/bin/sh ;; *) login=/bin/sh ;; esac',
  `exec "$login" -l <<'VANTOREL_END'`,
  LOGIN_COMMAND,
  'VANTOREL_END',
].join('\n')

export interface ShellLaunch {
  file: string
  args: string[]
}

// `argv` is the program and its arguments, each handed over unchanged. With no working folder
// the program starts in a fresh private folder: an agent never starts in the home folder.
export function loginShellLaunch(argv: string[], opts: { freshFolder?: boolean } = {}): ShellLaunch {
  return { file: '/bin/sh', args: ['-c', LAUNCH, 'vantorel-launch', RESUME, opts.freshFolder ? 'fresh' : 'here', ...argv] }
}

// Linux takes at most 32 pages (128 KiB with the usual 4 KiB page) in one argument or one
// environment entry, its closing NUL included. The launcher carries each argument also as the
// entry "VANTOREL_ARG_<n>=<value>", which is the tighter bound; past it the launch would die in
// exec with only "Argument list too long" on a terminal nobody reads.
export const SYSTEM_ARG_BYTES = 32 * 4096

export interface OversizedArgument {
  index: number // in `argv`
  bytes: number // its UTF-8 size
  limit: number // the most it may have
}

// The first argument of `argv` that loginShellLaunch cannot carry, or null.
export function oversizedArgument(argv: string[]): OversizedArgument | null {
  const encoder = new TextEncoder()
  for (let index = 0; index < argv.length; index++) {
    const limit = SYSTEM_ARG_BYTES - 1 - `VANTOREL_ARG_${index + 1}=`.length
    // Most texts are far below: no need to encode them to know.
    if (argv[index].length * 3 <= limit) continue
    const bytes = encoder.encode(argv[index]).length
    if (bytes > limit) return { index, bytes, limit }
  }
  return null
}
