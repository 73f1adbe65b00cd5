import { act, fireEvent, render, screen, within } from '@testing-library/react'
import { MemoryRouter, useLocation } from 'react-router-dom'
import i18n from '../i18n'
import { useAppStore } from '../store'
import { installFakeBridge, type FakeBridge } from '../testing/fakeBridge'
import { whenTokensReady } from '../tokenVault'
import type { ToolInfo } from '../types'
import { App, SIDEBAR_KEY } from './App'
import { configureShell } from './parts'

const tools: ToolInfo[] = [
  { id: 'cursor', name: 'Cursor', installed: true, config_path: '/h/.cursor', skills_path: '/h/.cursor/skills', skills_count: 2 },
]

function Where() {
  return <div data-testid="where">{useLocation().pathname}</div>
}

let bridge: FakeBridge
let searchProps: { open: boolean; onClose: () => void }

function renderShell(path = '/') {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <App />
      <Where />
    </MemoryRouter>,
  )
}

const navLabels = () =>
  within(screen.getByRole('navigation'))
    .getAllByRole('link')
    .map((a) => a.getAttribute('aria-label'))

beforeEach(async () => {
  localStorage.clear()
  await i18n.changeLanguage('en')
  useAppStore.setState({ isAuthenticated: false, tools: [], toast: null, toastMessage: null })
  bridge = installFakeBridge().on('detect_tools', tools)
  configureShell({
    pages: { '/installed': () => <h1>Installed page</h1> },
    SearchDialog: (props) => {
      searchProps = props
      return props.open ? <div role="dialog">search</div> : null
    },
    UpdateChecker: () => <div data-testid="update-checker" />,
    UserMenu: ({ collapsed }) => <div data-testid="user-menu">{String(collapsed)}</div>,
  })
})
afterEach(() => {
  bridge.uninstall()
  vi.restoreAllMocks()
})

describe('start-up', () => {
  it('detects the tools once and mounts the update checker and user menu', async () => {
    renderShell()
    await vi.waitFor(() => expect(useAppStore.getState().tools).toEqual(tools))
    expect(bridge.callsOf('detect_tools')).toHaveLength(1)
    expect(screen.getByTestId('update-checker')).toBeInTheDocument()
    expect(screen.getByTestId('user-menu')).toHaveTextContent('false')
  })

  it('writes a failed detection to the console only', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    bridge.on('detect_tools', () => {
      throw new Error('Cannot find home directory')
    })
    renderShell()
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('Failed to detect tools:', 'Cannot find home directory'))
    expect(useAppStore.getState().toast).toBeNull()
    expect(useAppStore.getState().tools).toEqual([])
  })
})

describe('navigation', () => {
  it('lists the signed-in entries only while signed in, in place', () => {
    renderShell()
    const signedOut = ['Discover', 'Marketplace', 'Create', 'Skills Manager', 'Playground', 'Sync', 'Settings']
    expect(navLabels()).toEqual(signedOut)
    act(() => useAppStore.setState({ isAuthenticated: true }))
    expect(navLabels()).toEqual([
      'Discover',
      'Marketplace',
      'Create',
      'Favorites',
      'Collections',
      'Skills Manager',
      'Playground',
      'Sync',
      'My Skills',
      'Settings',
    ])
    act(() => useAppStore.setState({ isAuthenticated: false }))
    expect(navLabels()).toEqual(signedOut)
  })

  it('shows a built page at its route and a later-release panel elsewhere, even for signed-in pages', () => {
    renderShell('/installed')
    expect(screen.getByRole('heading', { name: 'Installed page' })).toBeInTheDocument()
    expect(screen.getByRole('link', { name: 'Skills Manager' })).toHaveClass('bg-foreground')
    fireEvent.click(screen.getByRole('link', { name: 'Sync' }))
    expect(screen.getByTestId('coming-later')).toHaveTextContent('Coming in a later release')
  })

  it.each(['/favorites', '/my-skills'])('reaches %s while signed out', (path) => {
    renderShell(path)
    expect(screen.getByTestId('coming-later')).toBeInTheDocument()
  })

  it('leaves the main area empty on an unknown path', () => {
    renderShell('/nowhere')
    expect(screen.getByTestId('main-area')).toBeEmptyDOMElement()
    expect(screen.getByTestId('sidebar')).toBeInTheDocument()
  })

  it('shows labels in Chinese', async () => {
    await i18n.changeLanguage('zh')
    renderShell()
    expect(navLabels()).toContain('发现')
  })
})

describe('collapsed sidebar', () => {
  it.each([
    ['true', true, 'true'],
    ['TRUE', false, 'false'],
    ['1', false, 'false'],
    [null, false, 'false'],
  ])('stored %j opens collapsed: %s and is written back as %s', (stored, collapsed, written) => {
    if (stored !== null) localStorage.setItem(SIDEBAR_KEY, stored)
    renderShell()
    expect(screen.getByTestId('sidebar').dataset.collapsed).toBe(String(collapsed))
    expect(localStorage.getItem(SIDEBAR_KEY)).toBe(written)
  })

  it('collapses and expands, with tooltips only while collapsed', () => {
    renderShell()
    expect(screen.getByRole('link', { name: 'Discover' })).not.toHaveAttribute('title')
    fireEvent.click(screen.getByRole('button', { name: 'Collapse sidebar' }))
    expect(localStorage.getItem(SIDEBAR_KEY)).toBe('true')
    expect(screen.getByRole('link', { name: 'Discover' })).toHaveAttribute('title', 'Discover')
    expect(screen.getByTestId('user-menu')).toHaveTextContent('true')
    expect(screen.queryByText('v0.2.7')).toBeNull()
    fireEvent.click(screen.getByRole('button', { name: 'Expand sidebar' }))
    expect(localStorage.getItem(SIDEBAR_KEY)).toBe('false')
    expect(screen.getByText('v0.2.7')).toBeInTheDocument()
  })

  it('opens the web site from the header', async () => {
    bridge.on('plugin:shell|open', null)
    renderShell()
    fireEvent.click(screen.getByText('VANTOREL'))
    await vi.waitFor(() => expect(bridge.callsOf('plugin:shell|open')).toHaveLength(1))
    expect(bridge.callsOf('plugin:shell|open')[0].args).toEqual({ path: 'https://vantorel.example' })
  })
})

describe('shortcuts', () => {
  const press = (init: KeyboardEventInit) => {
    const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })
    act(() => {
      window.dispatchEvent(event)
    })
    return event
  }

  it.each([{ ctrlKey: true }, { metaKey: true }])('%j + k opens the search dialog; closing keeps the route', (mod) => {
    renderShell('/sync')
    const event = press({ key: 'k', ...mod })
    expect(event.defaultPrevented).toBe(true)
    expect(screen.getByRole('dialog')).toHaveTextContent('search')
    act(() => searchProps.onClose())
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(screen.getByTestId('where')).toHaveTextContent('/sync')
  })

  it.each([{ ctrlKey: true }, { metaKey: true }])('%j + r refreshes the tools and says so', async (mod) => {
    renderShell()
    await vi.waitFor(() => expect(bridge.callsOf('detect_tools')).toHaveLength(1))
    const event = press({ key: 'r', ...mod })
    expect(event.defaultPrevented).toBe(true)
    await vi.waitFor(() => expect(bridge.callsOf('detect_tools')).toHaveLength(2))
    expect(await screen.findByText('Refresh Tools ✓')).toBeInTheDocument()
  })

  it.each([
    ['Shift or Caps Lock', { key: 'R', ctrlKey: true }],
    ['no modifier', { key: 'r' }],
    ['another key', { key: 'x', ctrlKey: true }],
  ])('does nothing with %s', async (_name, init) => {
    renderShell()
    await vi.waitFor(() => expect(bridge.callsOf('detect_tools')).toHaveLength(1))
    const event = press(init)
    expect(event.defaultPrevented).toBe(false)
    expect(bridge.callsOf('detect_tools')).toHaveLength(1)
  })

  it('a failed refresh shows nothing', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    renderShell()
    await vi.waitFor(() => expect(bridge.callsOf('detect_tools')).toHaveLength(1))
    bridge.on('detect_tools', () => {
      throw 'Cannot find home directory'
    })
    press({ key: 'r', ctrlKey: true })
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('Failed to refresh tools:', 'Cannot find home directory'))
    expect(useAppStore.getState().toastMessage).toBeNull()
  })

  it('Ctrl+, opens the settings', () => {
    renderShell('/sync')
    press({ key: ',', ctrlKey: true })
    expect(screen.getByTestId('where')).toHaveTextContent('/settings')
  })
})

describe('toasts', () => {
  it('shows the store toast and closes it through hideToast', () => {
    renderShell()
    act(() => useAppStore.getState().showToast('Installed', 'error'))
    const alert = screen.getByRole('alert')
    expect(alert).toHaveTextContent('Installed')
    fireEvent.click(within(alert).getByRole('button', { name: 'Close notification' }))
    expect(useAppStore.getState().toast).toBeNull()
  })

  describe('each with its own time', () => {
    beforeEach(() => {
      vi.useFakeTimers()
    })
    afterEach(() => {
      vi.useRealTimers()
    })
    const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms))
    const shown = () => screen.queryAllByRole('alert').map((a) => a.textContent)

    it.each([
      ['another text', 'Installed', 'Removed'],
      ['the same text', 'Saved', 'Saved'],
    ])('a toast that replaces one with %s stays its full 3 s', (_name, first, second) => {
      renderShell()
      act(() => useAppStore.getState().showToast(first))
      wait(2000)
      act(() => useAppStore.getState().showToast(second, 'info'))
      wait(2999)
      expect(shown()).toEqual([second])
      wait(1)
      expect(shown()).toEqual([])
    })

    it('the storage notice, the welcome over it and the notice back again each close by themselves', async () => {
      const notice = 'Secure storage is unavailable: you will be asked to sign in again next time'
      bridge.on('plugin:secrets|get', () => {
        throw new Error('Secret Service unavailable: The name org.freedesktop.secrets was not provided')
      })
      vi.spyOn(console, 'warn').mockImplementation(() => {})
      await whenTokensReady()
      renderShell()
      // The sign-in's order: the tokens go to the store, then the welcome toast follows.
      act(() => useAppStore.getState().login({ name: 'Ann' }, { accessToken: 'A', refreshToken: 'R', expiresAt: 1 }))
      expect(shown()).toEqual([notice])
      act(() => useAppStore.getState().showToast('Welcome, Ann!'))
      wait(2999)
      expect(shown()).toEqual(['Welcome, Ann!'])
      wait(1)
      expect(shown()).toEqual([notice])
      wait(2999)
      expect(shown()).toEqual([notice])
      wait(1)
      expect(shown()).toEqual([])
      expect(useAppStore.getState().toast).toBeNull()
    })

    it('an action that shows another toast keeps that toast on screen for its own time', () => {
      renderShell()
      const undo = () => useAppStore.getState().showToast('Restored')
      act(() => useAppStore.getState().showToast('Removed', 'info', { actionLabel: 'Undo', onAction: undo, duration: 6000 }))
      fireEvent.click(screen.getByRole('button', { name: 'Undo' }))
      expect(shown()).toEqual(['Restored'])
      wait(2999)
      expect(shown()).toEqual(['Restored'])
      wait(1)
      expect(shown()).toEqual([])
    })

    it('a second refresh shortcut shows its toast for a full 3 s', async () => {
      renderShell()
      const refresh = async () => {
        act(() => {
          window.dispatchEvent(new KeyboardEvent('keydown', { key: 'r', ctrlKey: true, bubbles: true, cancelable: true }))
        })
        await act(() => vi.advanceTimersByTimeAsync(0))
      }
      await refresh()
      expect(shown()).toEqual(['Refresh Tools ✓'])
      wait(2000)
      await refresh()
      wait(2999)
      expect(shown()).toEqual(['Refresh Tools ✓'])
      wait(1)
      expect(shown()).toEqual([])
    })
  })

  it('shows both toasts at once', () => {
    renderShell()
    act(() => {
      useAppStore.getState().showToast('one')
      useAppStore.getState().setToastMessage('two')
    })
    expect(screen.getAllByRole('alert').map((a) => a.textContent)).toEqual(['one', 'two'])
  })
})

describe('faults', () => {
  it('a page that throws shows a message in its place; the shell keeps working and the page starts afresh', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    let broken = true
    configureShell({
      pages: {
        '/installed': () => {
          if (broken) throw new Error('page broke')
          return <h1>Installed page</h1>
        },
        '/sync': () => <h1>Sync page</h1>,
      },
    })
    renderShell('/installed')
    const fault = screen.getByTestId('page-fault')
    expect(fault).toHaveTextContent('This page ran into a problem. The rest of the app still works.')
    expect(error).toHaveBeenCalledWith('[ErrorBoundary] page /installed failed:', expect.objectContaining({ message: 'page broke' }), expect.any(String))

    broken = false
    fireEvent.click(screen.getByRole('link', { name: 'Sync' }))
    expect(screen.getByRole('heading', { name: 'Sync page' })).toBeInTheDocument()
    fireEvent.click(screen.getByRole('link', { name: 'Skills Manager' }))
    expect(screen.getByRole('heading', { name: 'Installed page' })).toBeInTheDocument()
    expect(screen.queryByTestId('page-fault')).toBeNull()
  })

  it('"Go to Discover" leaves a broken page', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    configureShell({
      pages: {
        '/': () => <h1>Discover page</h1>,
        '/sync': () => {
          throw new Error('page broke')
        },
      },
    })
    renderShell('/sync')
    fireEvent.click(within(screen.getByTestId('page-fault')).getByRole('button', { name: 'Go to Discover' }))
    expect(screen.getByTestId('where')).toHaveTextContent('/')
    expect(screen.getByRole('heading', { name: 'Discover page' })).toBeInTheDocument()
  })
})
