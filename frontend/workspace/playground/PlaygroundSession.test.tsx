import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react'
import { MemoryRouter } from 'react-router-dom'
import i18n from '@core/i18n'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import type { PtyHandle } from '@core/bridge'
import { useAppStore } from '@core/store'

// A pseudo terminal the test drives: output and exit are sent by hand.
interface FakePty {
  file: string
  args: string[]
  options: { cols?: number | null; rows?: number | null; cwd?: string | null; env?: Record<string, string> }
  written: string[]
  killed: boolean
  send(chunk: string): void
  exit(code: number): void
}
const ptys: FakePty[] = []
let spawnFailure: string | null = null

vi.mock('@core/pty', () => ({
  spawnPty: async (file: string, args: string[], options: FakePty['options']): Promise<PtyHandle> => {
    if (spawnFailure) throw spawnFailure
    const data = new Set<(d: string) => void>()
    const exits = new Set<(e: { exitCode: number }) => void>()
    const pty: FakePty = {
      file,
      args,
      options,
      written: [],
      killed: false,
      send: (chunk) => data.forEach((l) => l(chunk)),
      exit: (exitCode) => exits.forEach((l) => l({ exitCode })),
    }
    ptys.push(pty)
    return {
      pid: Promise.resolve(ptys.length),
      onData: (l) => (data.add(l), { dispose: () => data.delete(l) }),
      onExit: (l) => (exits.add(l), { dispose: () => exits.delete(l) }),
      write: (text) => pty.written.push(text),
      resize: () => {},
      kill: () => {
        pty.killed = true
      },
    }
  },
}))

const { PlaygroundSession } = await import('./PlaygroundSession')
const { loginShellLaunch } = await import('../setup/loginShell')

let bridge: FakeBridge
const ready = {
  package_manager: { name: 'Homebrew', installed: false, version: null, path: null, required: false },
  node: { name: 'Node.js', installed: true, version: 'v20.11.0', path: '/usr/bin/node', required: true },
  npm: { name: 'npm', installed: true, version: '10.2.4', path: '/usr/bin/npm', required: true },
  claude_code: { name: 'Claude Code', installed: true, version: '1.0.3', path: '/usr/bin/claude', required: true },
  config: { base_url: 'http://x/api/v1/anthropic', api_key_set: true, api_key_preview: 'sk-123456789...abcd' },
  platform: 'linux',
  all_ready: true,
}

const skills = [
  { id: 'pdf', name: 'PDF', slug: 'pdf', content: '# PDF skill' },
  { id: 'local', name: 'Local', slug: 'local', content: '# local', path: '/home/u/proj/.claude/skills/local' },
  { id: 'blank', name: '   ', slug: 'blank', content: 'ignored' },
  { id: 'empty', name: 'My  Skill', slug: '', content: '# mine' },
  { id: 'cursor', name: 'cur', slug: 'cur', content: '# from cursor', path: '/home/u/.cursor/skills/cur' },
]

beforeEach(async () => {
  await i18n.changeLanguage('en')
  ptys.length = 0
  spawnFailure = null
  useAppStore.setState({ isAuthenticated: false })
  bridge = installFakeBridge()
  bridge
    .on('check_dependencies', ready)
    .on('get_claude_env_vars', [['ANTHROPIC_API_KEY', 'sk-secret'], ['ANTHROPIC_BASE_URL', 'http://x']])
    .on('install_temp_skill', (a: { skillName: string }) => `/home/u/.claude/skills/${a.skillName}`)
    .on('uninstall_temp_skill', null)
    .on('read_file', (a: { path: string }) => `text of ${a.path}`)
})
afterEach(() => bridge.uninstall())

function mount(props: Partial<Parameters<typeof PlaygroundSession>[0]> = {}) {
  return render(
    <MemoryRouter>
      <PlaygroundSession skills={skills} variant="embedded" {...props} />
    </MemoryRouter>,
  )
}

const taskField = () => screen.getByRole('textbox', { name: /Describe your task/ })
async function run(task: string) {
  fireEvent.change(taskField(), { target: { value: task } })
  await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Run' })))
  await waitFor(() => expect(ptys.length).toBeGreaterThan(0))
  return ptys[ptys.length - 1]
}
const ev = (o: unknown) => JSON.stringify(o) + '\n'
const send = (pty: FakePty, chunk: string) => act(async () => pty.send(chunk))

describe('PlaygroundSession', () => {
  test('greets with the count of active skills and fills the working folder from an installed skill', async () => {
    mount()
    expect(await screen.findByText('4 skills loaded')).toBeInTheDocument()
    expect(screen.getByText('4 skills active')).toBeInTheDocument()
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }))
    expect(screen.getByRole('textbox', { name: 'Working Dir' })).toHaveValue('/home/u/proj')
  })

  test('a run: temporary skills, the login shell, the stream as a chat, an answered question, clean-up at exit', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(1700000000000)
    mount()
    await screen.findByText('4 skills loaded')
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }))
    fireEvent.change(screen.getByRole('textbox', { name: 'Working Dir' }), { target: { value: '  /work/dir ' } })
    const pty = await run("fix it's $HOME")

    // Catalog skills and those of other tools are installed for the run; Claude Code's own are found where they are.
    expect(bridge.callsOf('install_temp_skill').map((c) => c.args)).toEqual([
      { skillName: 'vantorel-pdf-1700000000000', content: '# PDF skill' },
      { skillName: 'vantorel-my-skill-1700000000000', content: '# mine' },
      { skillName: 'vantorel-cur-1700000000000', content: '# from cursor' },
    ])
    expect({ file: pty.file, args: pty.args }).toEqual(
      loginShellLaunch(['claude', '--print', '--output-format', 'stream-json', '--verbose', '--permission-mode', 'acceptEdits', '--', "fix it's $HOME"]),
    )
    expect(pty.options).toMatchObject({ cols: 120, rows: 40, cwd: '/work/dir', env: { ANTHROPIC_API_KEY: 'sk-secret', ANTHROPIC_BASE_URL: 'http://x' } })
    expect(pty.args.join(' ')).not.toContain('sk-secret')
    expect(taskField()).toHaveValue('')

    await send(pty, 'Last login: today\r\n' + ev({ type: 'system', subtype: 'init', model: 'claude-test' }))
    await send(pty, ev({ type: 'assistant', message: { content: [{ type: 'text', text: 'Reading ' }, { type: 'tool_use', id: 't1', name: 'Read', input: { file_path: '/work/dir/a.md' } }] } }))
    const question = ev({
      type: 'assistant',
      message: { content: [{ type: 'tool_use', id: 'q1', name: 'AskUserQuestion', input: { questions: [{ question: 'Size?', header: 'Size', options: [{ label: 'Large' }, { label: 'Small' }] }] } }] },
    })
    await send(pty, question.slice(0, 20))
    expect(screen.queryByTestId('question-card')).toBeNull()
    await send(pty, question.slice(20))
    expect(screen.getByText('claude-test')).toBeInTheDocument()
    expect(screen.getByTestId('tool-call')).toHaveAttribute('data-status', 'running')

    fireEvent.click(screen.getByRole('button', { name: 'Large' }))
    fireEvent.click(screen.getByRole('button', { name: 'Submit' }))
    expect(pty.written).toEqual(['{"type":"user_input","tool_use_id":"q1","answers":{"Size":"Large"}}\n'])
    expect(screen.getByText('Size: Large')).toBeInTheDocument()
    expect(screen.queryByTestId('question-card')).toBeNull()

    await send(pty, ev({ type: 'user', message: { content: [{ type: 'tool_result', tool_use_id: 't1', content: 'file text' }] } }))
    await send(pty, ev({ type: 'assistant', message: { content: [{ type: 'text', text: 'done.' }] } }) + ev({ type: 'result', is_error: false, result: 'ok' }))
    expect(screen.getByTestId('tool-call')).toHaveAttribute('data-status', 'completed')
    expect(screen.getAllByTestId('assistant-message').map((m) => m.textContent)).toContain('Reading done.')

    fireEvent.click(within(screen.getByTestId('artifacts-panel')).getByRole('button', { name: /a\.md/ }))
    expect(await screen.findByText('text of /work/dir/a.md')).toBeInTheDocument()

    await act(async () => pty.exit(0))
    await waitFor(() => expect(bridge.callsOf('uninstall_temp_skill')).toHaveLength(3))
    expect(screen.getByRole('button', { name: 'Run' })).toBeInTheDocument()
  })

  test('with no working folder the agent starts in a fresh temporary folder', async () => {
    mount({ skills: [] })
    const pty = await run('hello')
    expect(pty.options.cwd).toBeNull()
    const argv = ['claude', '--print', '--output-format', 'stream-json', '--verbose', '--permission-mode', 'acceptEdits', '--', 'hello']
    expect(pty.args).toEqual(loginShellLaunch(argv, { freshFolder: true }).args)
    expect(pty.args).not.toEqual(loginShellLaunch(argv).args)
  })

  test('Stop kills the agent, removes the temporary skills, and later output changes nothing', async () => {
    mount()
    const pty = await run('task')
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Stop' })))
    expect(pty.killed).toBe(true)
    await waitFor(() => expect(bridge.callsOf('uninstall_temp_skill')).toHaveLength(3))
    await send(pty, ev({ type: 'assistant', message: { content: [{ type: 'text', text: 'late words' }] } }))
    await act(async () => pty.exit(137))
    expect(screen.queryByText('late words')).toBeNull()
    expect(screen.queryByText(/Process exited/)).toBeNull()

    // New session: only the greeting, the task field stays as typed.
    fireEvent.change(taskField(), { target: { value: 'next' } })
    fireEvent.click(screen.getByRole('button', { name: 'New session' }))
    expect(screen.queryByText('task')).toBeNull()
    expect(taskField()).toHaveValue('next')
    expect(screen.getAllByTestId('assistant-message')).toHaveLength(1)
  })

  test('a failed installation fails the start and removes the skills installed before it', async () => {
    bridge.on('install_temp_skill', (a: { skillName: string }) => {
      if (a.skillName.includes('my-skill')) throw 'Failed to create skill dir: denied'
      return `/s/${a.skillName}`
    })
    mount()
    fireEvent.change(taskField(), { target: { value: 'go' } })
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Run' })))
    expect(await screen.findByText('Failed to start: Failed to create skill dir: denied')).toBeInTheDocument()
    await waitFor(() => expect(bridge.callsOf('uninstall_temp_skill').map((c) => (c.args as { skillPath: string }).skillPath).sort()).toEqual([expect.stringMatching(/^\/s\/vantorel-cur-/), expect.stringMatching(/^\/s\/vantorel-pdf-/)]))
    expect(ptys).toHaveLength(0)
  })

  test('a process that cannot start ends the run with the host text', async () => {
    spawnFailure = 'Failed to spawn /bin/sh: program not found'
    mount({ skills: [] })
    fireEvent.change(taskField(), { target: { value: 'go' } })
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Run' })))
    expect(await screen.findByText('Failed to start: Failed to spawn /bin/sh: program not found')).toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'Run' })).toBeInTheDocument()
  })

  test.each([
    [
      'System Prompt',
      [{ id: 'big', name: 'Big', slug: 'big', content: 'x'.repeat(200 * 1024) }],
      'go',
      'Failed to start: The skills given as a system prompt come to 201 KB, but the system lets one program argument hold at most 127 KB. Switch Skill Mode to Native, or choose fewer skills.',
    ],
    [
      'Native',
      [{ id: 'big', name: 'Big', slug: 'big', content: '# big' }],
      '任'.repeat(50_000),
      'Failed to start: The task is 147 KB, but the system lets one program argument hold at most 127 KB. Shorten it, or save the text in a file and name the file in the task.',
    ],
  ])('in %s mode a text over the system limit is refused before anything starts', async (mode, given, task, text) => {
    mount({ skills: given })
    fireEvent.click(await screen.findByRole('button', { name: 'Settings' }))
    fireEvent.click(screen.getByRole('button', { name: mode }))
    fireEvent.change(taskField(), { target: { value: task } })
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Run' })))
    expect(await screen.findByText(text)).toBeInTheDocument()
    expect(ptys).toHaveLength(0)
    expect(bridge.callsOf('install_temp_skill')).toHaveLength(0)
    expect(screen.getByRole('button', { name: 'Run' })).toBeInTheDocument()
  })

  test('system-prompt mode passes the skills as one argument and installs nothing', async () => {
    mount()
    fireEvent.click(await screen.findByRole('button', { name: 'Settings' }))
    fireEvent.click(screen.getByRole('button', { name: 'System Prompt' }))
    const pty = await run('t')
    expect(bridge.callsOf('install_temp_skill')).toHaveLength(0)
    const prompt = pty.args[pty.args.indexOf('--system-prompt') + 1]
    expect(prompt.startsWith('# Skill: PDF\n\n# PDF skill\n\n---\n\n# Skill: Local')).toBe(true)
    expect(pty.args.slice(-2)).toEqual(['--', 't'])
  })

  test.each([
    [127, 'The agent could not start: the program "claude", or a program it needs such as Node.js, was not found on the search path (exit code 127).'],
    [126, 'The agent could not start: the program "claude" was found but cannot be run; check that it is an executable file (exit code 126).'],
    [3, 'Process exited with code 3'],
  ])('an agent that ends with code %i and no reply says why', async (code, text) => {
    mount({ skills: [] })
    const pty = await run('go')
    await send(pty, 'sh: 1: exec: claude: not found\r\n')
    await act(async () => pty.exit(code))
    expect(await screen.findByText(text)).toBeInTheDocument()
  })

  test('an agent missing opens the wizard', async () => {
    bridge.on('check_dependencies', { ...ready, claude_code: { ...ready.claude_code, installed: false, version: null, path: null } })
    bridge.on('get_install_steps', [])
    mount()
    expect(await screen.findByText('Setup Claude Code')).toBeInTheDocument()
  })
})
