import { act, fireEvent, render, screen, waitFor } from '@testing-library/react'
import { MemoryRouter } from 'react-router-dom'
import i18n from '@core/i18n'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import type { PtyHandle } from '@core/bridge'
import { useAppStore } from '@core/store'

// What the terminal was given, as plain text without colour sequences.
const screenText: string[] = []
const plain = (s: string) => s.replace(/\x1b\[\d+m/g, '')
// The name each terminal's input field was opened with (xterm.js keeps one for all terminals).
const inputNames: string[] = []
vi.mock('@core/components/lazy/terminal', () => ({
  loadTerminal: async () => ({
    Terminal: class FakeTerminal {
      static strings = { promptLabel: '', tooMuchOutput: '' }
      cols = 90
      rows = 12
      open() {
        inputNames.push(FakeTerminal.strings.promptLabel)
      }
      loadAddon() {}
      dispose() {}
      write(s: string) {
        screenText.push(plain(s))
      }
      writeln(s: string) {
        screenText.push(plain(s) + '\n')
      }
      onData() {
        return { dispose() {} }
      }
    },
    FitAddon: class {
      fit() {}
    },
  }),
}))

interface Spawned {
  file: string
  args: string[]
  exit(code: number): void
  send(text: string): void
}
const spawned: Spawned[] = []
vi.mock('@core/pty', () => ({
  spawnPty: async (file: string, args: string[]): Promise<PtyHandle> => {
    let onExit: (e: { exitCode: number }) => void = () => {}
    let onData: (d: string) => void = () => {}
    spawned.push({ file, args, exit: (exitCode) => onExit({ exitCode }), send: (d) => onData(d) })
    return {
      pid: Promise.resolve(1),
      onData: (l) => ((onData = l), { dispose: () => (onData = () => {}) }),
      onExit: (l) => ((onExit = l), { dispose: () => {} }),
      write: () => {},
      resize: () => {},
      kill: () => {},
    }
  },
}))

const { ClaudeSetupWizard, describeSetupError } = await import('./ClaudeSetupWizard')
const { loginShellLaunch } = await import('./loginShell')

const dep = (name: string, installed: boolean, version: string | null = null) => ({ name, installed, version, path: installed ? `/bin/${name}` : null, required: true })
const status = (agent: boolean, keySet: boolean, node = true) => ({
  package_manager: dep('Homebrew', false),
  node: dep('Node.js', node, node ? 'v20.11.0' : null),
  npm: dep('npm', node, null),
  claude_code: dep('Claude Code', agent, agent ? '1.0.3' : null),
  config: { base_url: keySet ? 'u' : null, api_key_set: keySet, api_key_preview: keySet ? 'vk_live_1234...abcd' : null },
  platform: 'linux',
  all_ready: agent && keySet,
})
const step = (id: string, name: string, command: string, skip: string | null = null, shell = 'bash') => ({
  id,
  name,
  description: `about ${name}`,
  command: skip ? '' : command,
  shell,
  requires_sudo: false,
  skip_reason: skip,
})

let bridge: FakeBridge
let checks: unknown[]
beforeEach(async () => {
  await i18n.changeLanguage('en')
  screenText.length = 0
  spawned.length = 0
  useAppStore.setState({ isAuthenticated: false })
  bridge = installFakeBridge()
  checks = []
  bridge.on('check_dependencies', () => (checks.length > 1 ? checks.shift() : checks[0]))
})
afterEach(() => bridge.uninstall())

function open(props: Partial<{ onClose: () => void; onComplete: () => void }> = {}) {
  const onClose = props.onClose ?? vi.fn()
  const onComplete = props.onComplete ?? vi.fn()
  render(
    <MemoryRouter>
      <ClaudeSetupWizard isOpen onClose={onClose} onComplete={onComplete} />
    </MemoryRouter>,
  )
  return { onClose, onComplete }
}
const subtitle = () => screen.getByTestId('setup-subtitle').textContent
const press = (name: string | RegExp) => act(async () => void fireEvent.click(screen.getByRole('button', { name })))

describe('install view', { timeout: 20000 }, () => {
  test('Node present: Install Now runs only the agent step in the login shell, then verifies and asks for a key', async () => {
    checks = [status(false, false), status(true, false)]
    bridge.on('get_install_steps', [step('node', 'Node.js', '', 'Node.js v20 is already installed'), step('claude_code', 'Claude Code', 'npm install -g @anthropic-ai/claude-code')])
    open()
    await waitFor(() => expect(subtitle()).toBe('Installing dependencies'))
    expect(screen.getAllByTestId('dependency-row').map((r) => r.textContent)).toEqual(['Node.jsv20.11.0', 'npminstalled', 'Claude Codenot installed'])
    await waitFor(() => expect(screen.getByTestId('setup-terminal')).toBeInTheDocument())
    await new Promise((r) => setTimeout(r, 0))
    await press('Install Now')
    await waitFor(() => expect(spawned).toHaveLength(1))
    expect(spawned[0]).toMatchObject(loginShellLaunch(['/bin/sh', '-c', 'npm install -g @anthropic-ai/claude-code']))
    expect(screen.getByRole('button', { name: /Installing dependencies/ })).toBeDisabled()
    await act(async () => spawned[0].send('added 1 package\r\n'))
    await act(async () => spawned[0].exit(0))
    await waitFor(() => expect(subtitle()).toBe('Configure API'), { timeout: 20000 })
    const text = screenText.join('')
    expect(text).toContain('━━━ Installing Claude Code ━━━\n')
    expect(text).toContain('$ npm install -g @anthropic-ai/claude-code\n')
    expect(text).toContain('added 1 package')
    expect(text).toContain('✓ Claude Code installed successfully\n')
    expect(text).toContain('✓ All dependencies installed!')
    expect(spawned).toHaveLength(1)
  })

  test('both missing: the first press runs Node.js and waits; the second runs the agent', async () => {
    checks = [status(false, false, false), status(true, true)]
    bridge.on('get_install_steps', [step('node', 'Node.js', 'brew install node'), step('claude_code', 'Claude Code', 'npm i -g agent')])
    open()
    await waitFor(() => expect(subtitle()).toBe('Installing dependencies'))
    await new Promise((r) => setTimeout(r, 0))
    await press('Install Now')
    await waitFor(() => expect(spawned).toHaveLength(1))
    await act(async () => spawned[0].exit(0))
    await waitFor(() => expect(screen.getByRole('button', { name: 'Install Now' })).toBeEnabled())
    expect(bridge.callsOf('check_dependencies')).toHaveLength(1)
    await press('Install Now')
    await waitFor(() => expect(spawned).toHaveLength(2))
    expect(spawned[1].args.slice(-3)).toEqual(['/bin/sh', '-c', 'npm i -g agent'])
    await act(async () => spawned[1].exit(0))
    await waitFor(() => expect(subtitle()).toBe('Setup complete'), { timeout: 20000 })
  })

  test('a failed step shows its exit code; manual instructions are of that step; a powershell step runs powershell', async () => {
    checks = [status(false, false, false)]
    bridge.on('get_install_steps', [step('node', 'Node.js', 'winget install node', null, 'powershell'), step('claude_code', 'Claude Code', 'npm i -g agent')])
    bridge.on('get_manual_install_instructions', (a: { stepId: string }) => ({ title: `Install ${a.stepId}`, instructions: ['Open a terminal', '$ npm i -g x'], docs_url: 'https://docs.example/x' }))
    open()
    await waitFor(() => expect(subtitle()).toBe('Installing dependencies'))
    await new Promise((r) => setTimeout(r, 0))
    await press('Install Now')
    await waitFor(() => expect(spawned).toHaveLength(1))
    expect([spawned[0].file, ...spawned[0].args]).toEqual(['powershell', '-Command', 'winget install node'])
    await act(async () => spawned[0].exit(1))
    expect(await screen.findByTestId('install-error')).toHaveTextContent('Installation failed with exit code 1')
    expect(screenText.join('')).toContain('✗ Installation failed (exit code: 1)')
    await press('Show manual instructions')
    expect(await screen.findByText('Install node')).toBeInTheDocument()
    expect(screen.getByText('$ npm i -g x').tagName).toBe('CODE')
    expect(screen.getByText('Open a terminal').tagName).toBe('LI')
  })

  test.each([
    ['en', 'Terminal input'],
    ['zh', '终端输入'],
  ])('in %s the terminal input is named %j', async (lang, name) => {
    await i18n.changeLanguage(lang)
    inputNames.length = 0
    checks = [status(false, false)]
    bridge.on('get_install_steps', [])
    open()
    await waitFor(() => expect(inputNames).toEqual([name]))
  })

  test('Install Now does nothing when every remaining step is skipped', async () => {
    checks = [status(false, false)]
    bridge.on('get_install_steps', [step('node', 'Node.js', '', 'present'), step('claude_code', 'Claude Code', '', 'present')])
    open()
    await waitFor(() => expect(subtitle()).toBe('Installing dependencies'))
    await press('Install Now')
    expect(spawned).toHaveLength(0)
  })

  test.each([
    ['linux', ['Node.js', 'npm', 'Claude Code']],
    ['windows', ['Node.js', 'npm', 'Claude Code']],
    ['macos', ['Homebrew', 'Node.js', 'npm', 'Claude Code']],
  ])('on %s the rows are the programs that apply there', async (platform, names) => {
    checks = [{ ...status(false, false), platform }]
    bridge.on('get_install_steps', [])
    open()
    await waitFor(() => expect(subtitle()).toBe('Installing dependencies'))
    expect(screen.getAllByTestId('dependency-row').map((r) => r.querySelector('.flex-1')?.textContent)).toEqual(names)
  })
})

describe('configure view', () => {
  test('a blank key keeps Configure disabled; a valid key is sent trimmed and the completion view shows its preview', async () => {
    checks = [status(true, false), status(true, true)]
    bridge.on('validate_api_key', { valid: true, error_code: 'insufficient_balance', message: 'low' })
    bridge.on('configure_claude_code', null)
    const log = vi.spyOn(console, 'log')
    open()
    await waitFor(() => expect(subtitle()).toBe('Configure API'))
    const field = screen.getByLabelText('API Key')
    fireEvent.change(field, { target: { value: '   ' } })
    expect(screen.getByRole('button', { name: 'Configure' })).toBeDisabled()
    fireEvent.change(field, { target: { value: '  vk_live_secret-0123456789  ' } })
    await press('Configure')
    await waitFor(() => expect(subtitle()).toBe('Setup complete'))
    expect(bridge.callsOf('validate_api_key')[0].args).toEqual({ apiKey: 'vk_live_secret-0123456789' })
    expect(bridge.callsOf('configure_claude_code')[0].args).toEqual({ apiKey: 'vk_live_secret-0123456789' })
    expect(screen.getByText('Claude Code is configured and ready to use with Vantorel API.')).toBeInTheDocument()
    expect(screen.getByTestId('key-preview')).toHaveTextContent('vk_live_1234...abcd')
    expect(screen.getByRole('button', { name: /Reconfigure API Key/ })).toBeInTheDocument()
    // The key is in no console line.
    expect(JSON.stringify(log.mock.calls)).not.toContain('secret')
  })

  test.each([
    [{ valid: false, error_code: 'invalid_key', message: null }, 'Invalid API key. Please check and try again.'],
    [{ valid: false, error_code: 'invalid_key', message: 'Key revoked' }, 'Key revoked'],
  ])('a refused key shows its message under the field', async (reply, shown) => {
    checks = [status(true, false)]
    bridge.on('validate_api_key', reply)
    open()
    await waitFor(() => expect(subtitle()).toBe('Configure API'))
    fireEvent.change(screen.getByLabelText('API Key'), { target: { value: 'k' } })
    await press('Configure')
    expect(await screen.findByTestId('api-key-error')).toHaveTextContent(shown)
    expect(bridge.callsOf('configure_claude_code')).toHaveLength(0)
    expect(screen.getByLabelText('API Key')).toHaveValue('k')
  })

  test('the wallet after configuring: four decimals and the top-up hint below one cent; none when signed out', async () => {
    useAppStore.setState({ isAuthenticated: true })
    checks = [status(true, false), status(true, true)]
    bridge.on('validate_api_key', { valid: true, error_code: null, message: null })
    bridge.on('configure_claude_code', null)
    const fetchSpy = vi.spyOn(await import('@core/api/authClient'), 'fetchWallet').mockResolvedValue({ balance: 0.0099, currency: 'USD' })
    open()
    await waitFor(() => expect(subtitle()).toBe('Configure API'))
    fireEvent.change(screen.getByLabelText('API Key'), { target: { value: 'k' } })
    await press('Configure')
    const wallet = await screen.findByTestId('wizard-wallet')
    expect(wallet).toHaveTextContent('$0.0099')
    expect(wallet).toHaveTextContent('Insufficient balance. Please top up your wallet.')
    fetchSpy.mockRestore()
  })

  test('installed and configured: the completion view at once, without a wallet read', async () => {
    useAppStore.setState({ isAuthenticated: true })
    checks = [status(true, true)]
    const { onClose, onComplete } = open()
    await waitFor(() => expect(subtitle()).toBe('Setup complete'))
    expect(screen.queryByTestId('wizard-wallet')).toBeNull()
    await press('Start Using')
    expect(onComplete).toHaveBeenCalledTimes(1)
    expect(onClose).toHaveBeenCalledTimes(1)
  })
})

test.each([
  ['Connection refused', 'Network error. Please check your connection.'],
  ['fetch failed with 500', 'Network error. Please check your connection.'],
  ['HTTP 503', 'Server error. Please try again later.'],
  ['failed to generate', 'Too many requests. Please wait a moment.'],
  ['401 Unauthorized', 'Session expired. Please sign in again.'],
  ['Disk Full', 'Disk Full'],
  ['', 'An unexpected error occurred. Please try again.'],
])('describeSetupError(%j)', (failure, shown) => {
  expect(describeSetupError(failure, (k) => i18n.t(k))).toBe(shown)
})
