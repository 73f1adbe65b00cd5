import { act, fireEvent, render, screen, waitFor } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { useState } from 'react'
import '../../i18n'
import { useAppStore } from '../../store'
import { Badge } from './badge'
import { Button } from './button'
import { Dialog, DialogContent, DialogDescription, DialogTitle } from './dialog'
import { Input } from './input'
import { Logo } from './logo'
import { Spinner } from './spinner'
import { Toast } from './toast'

describe('Button', () => {
  it('has the default variant and size, and a caller class wins a conflict', () => {
    render(<Button className="h-auto">Go</Button>)
    const button = screen.getByRole('button', { name: 'Go' })
    expect(button).toHaveClass('bg-foreground', 'text-background', 'hover:opacity-90', 'px-4', 'py-2', 'h-auto')
    expect(button).not.toHaveClass('h-9')
  })

  it('lends its classes to a single child with asChild', () => {
    const { container } = render(
      <Button asChild variant="outline" size="sm">
        <a href="/x">Link</a>
      </Button>,
    )
    expect(container.firstElementChild?.tagName).toBe('A')
    expect(container.firstElementChild).toHaveClass('border-foreground', 'h-8')
  })

  it('a disabled button is half opaque and takes no pointer events', () => {
    render(<Button disabled>Off</Button>)
    expect(screen.getByRole('button')).toHaveClass('disabled:opacity-50', 'disabled:pointer-events-none')
    expect(screen.getByRole('button')).toBeDisabled()
  })
})

describe('Badge, Input, Spinner', () => {
  it.each([
    ['default', 'bg-foreground'],
    ['success', 'text-green-600'],
    ['destructive', 'dark:text-red-400'],
  ] as const)('Badge %s', (variant, cls) => {
    render(<Badge variant={variant}>b</Badge>)
    expect(screen.getByText('b')).toHaveClass(cls)
  })

  it('Input forwards its reference and merges classes', () => {
    let node: HTMLInputElement | null = null
    render(<Input ref={(n) => {
      node = n
    }} className="h-12" placeholder="p" />)
    expect(node).toBe(screen.getByPlaceholderText('p'))
    expect(node).toHaveClass('h-12', 'rounded-[6px]')
    expect(node).not.toHaveClass('h-9')
  })

  it('Spinner holds nine cubes', () => {
    const { container } = render(<Spinner className="text-[10px]" />)
    expect(container.firstElementChild).toHaveClass('spinner', 'text-[10px]')
    expect(container.querySelectorAll('.spinner-cube')).toHaveLength(9)
  })
})

describe('Logo', () => {
  it.each([
    ['light', '/black_icon/SVG.svg'],
    ['dark', '/white_icon/SVG.svg'],
  ] as const)('with the %s theme shows %s', (theme, src) => {
    act(() => useAppStore.getState().setTheme(theme))
    render(<Logo size="lg" />)
    expect(screen.getByAltText('Vantorel Logo')).toHaveAttribute('src', src)
    expect(screen.getByAltText('Vantorel Logo')).toHaveClass('h-10')
    expect(screen.getByAltText('Vantorel Logo')).not.toHaveClass('cursor-pointer')
  })
})

describe('Toast', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it.each([
    [undefined, 3000],
    [6000, 6000],
  ])('with duration %s closes itself after %i ms', (duration, ms) => {
    const onClose = vi.fn()
    render(<Toast message="Done" onClose={onClose} duration={duration} />)
    act(() => vi.advanceTimersByTime(ms - 1))
    expect(onClose).not.toHaveBeenCalled()
    act(() => vi.advanceTimersByTime(1))
    expect(onClose).toHaveBeenCalledTimes(1)
  })

  it('keeps the time left when its message changes', () => {
    const onClose = vi.fn()
    const { rerender } = render(<Toast message="one" onClose={onClose} />)
    act(() => vi.advanceTimersByTime(2000))
    rerender(<Toast message="two" type="error" onClose={onClose} />)
    act(() => vi.advanceTimersByTime(1000))
    expect(onClose).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['label and action', 'Undo', true, true],
    ['label alone', 'Undo', false, false],
    ['action alone', undefined, true, false],
  ])('with %s shows the action button: %s', (_name, label, withAction, shown) => {
    render(<Toast message="m" onClose={() => {}} actionLabel={label} onAction={withAction ? () => {} : undefined} />)
    expect(screen.queryByRole('button', { name: 'Undo' }) !== null).toBe(shown)
  })

  it('the action runs then closes; the close button closes', () => {
    const order: string[] = []
    render(<Toast message="m" type="info" onClose={() => order.push('close')} actionLabel="Undo" onAction={() => order.push('action')} />)
    expect(screen.getByRole('alert')).toHaveClass('border-blue-500/50')
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }))
    fireEvent.click(screen.getByRole('button', { name: 'Close notification' }))
    expect(order).toEqual(['action', 'close', 'close'])
  })
})

describe('DialogContent', () => {
  function Harness({ showClose, onChange }: { showClose?: boolean; onChange: (open: boolean) => void }) {
    const [open, setOpen] = useState(true)
    return (
      <Dialog
        open={open}
        onOpenChange={(o) => {
          onChange(o)
          setOpen(o)
        }}
      >
        <DialogContent showClose={showClose} className="max-w-2xl">
          <DialogTitle>Install</DialogTitle>
          <DialogDescription>Pick tools</DialogDescription>
          <input aria-label="name" />
        </DialogContent>
      </Dialog>
    )
  }

  it('is a labelled dialog with a close button and the caller width', async () => {
    const onChange = vi.fn()
    render(<Harness onChange={onChange} />)
    const dialog = screen.getByRole('dialog', { name: 'Install' })
    expect(dialog).toHaveAccessibleDescription('Pick tools')
    expect(dialog).toHaveClass('max-w-2xl')
    expect(dialog).not.toHaveClass('max-w-lg')
    expect(screen.getByLabelText('name')).toHaveFocus()
    await userEvent.click(screen.getByRole('button', { name: 'Close' }))
    expect(onChange).toHaveBeenCalledWith(false)
  })

  it('without a close button still closes on Escape', async () => {
    const onChange = vi.fn()
    render(<Harness showClose={false} onChange={onChange} />)
    expect(screen.queryByRole('button', { name: 'Close' })).toBeNull()
    await userEvent.keyboard('{Escape}')
    expect(onChange).toHaveBeenCalledWith(false)
    expect(screen.queryByRole('dialog')).toBeNull()
  })
})

describe('DialogContent opened from a view state', () => {
  function Opener() {
    const [open, setOpen] = useState(false)
    return (
      <>
        <button type="button" onClick={() => setOpen(true)}>
          Open
        </button>
        <Dialog open={open} onOpenChange={setOpen}>
          <DialogContent aria-describedby={undefined}>
            <DialogTitle>Install</DialogTitle>
            <input aria-label="name" />
          </DialogContent>
        </Dialog>
      </>
    )
  }

  it('gives the focus back to the opener on Escape and on the close button', async () => {
    render(<Opener />)
    for (const close of [() => userEvent.keyboard('{Escape}'), () => userEvent.click(screen.getByRole('button', { name: 'Close' }))]) {
      await userEvent.click(screen.getByRole('button', { name: 'Open' }))
      expect(screen.getByLabelText('name')).toHaveFocus()
      await close()
      expect(screen.queryByRole('dialog')).toBeNull()
      expect(screen.getByRole('button', { name: 'Open' })).toHaveFocus()
    }
  })
})

describe('DialogContent over another', () => {
  function Stack() {
    const [outer, setOuter] = useState(true)
    const [inner, setInner] = useState(false)
    return (
      <Dialog open={outer} onOpenChange={setOuter}>
        <DialogContent aria-describedby={undefined}>
          <DialogTitle>Detail</DialogTitle>
          <button type="button" onClick={() => setInner(true)}>
            Try
          </button>
          <Dialog open={inner} onOpenChange={setInner}>
            <DialogContent aria-describedby={undefined}>
              <DialogTitle>Playground</DialogTitle>
              <input aria-label="task" />
            </DialogContent>
          </Dialog>
        </DialogContent>
      </Dialog>
    )
  }
  const open = () => [...document.querySelectorAll('[role=dialog]')].map((d) => d.querySelector('h2')?.textContent)
  const escape = () => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' })

  // React's own scheduling, as in the app: the layers learn which is on top a render later.
  beforeEach(() => {
    ;(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false
  })
  afterEach(() => {
    ;(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true
  })

  it('Escape closes the top dialog, then the one beneath', async () => {
    render(<Stack />)
    fireEvent.click(screen.getByRole('button', { name: 'Try' }))
    await waitFor(() => expect(screen.getByLabelText('task')).toHaveFocus())
    escape()
    await waitFor(() => expect(open()).toEqual(['Detail']))
    await waitFor(() => expect(screen.getByRole('button', { name: 'Try' })).toHaveFocus())
    escape()
    await waitFor(() => expect(open()).toEqual([]))
  })

  it('Escape pressed as the top dialog takes the focus closes that one only', async () => {
    render(<Stack />)
    const pressed = new Promise<void>((resolve) =>
      document.addEventListener('focusin', function once(event) {
        if (!(event.target as Element).closest('[role=dialog]')?.contains(screen.queryByLabelText('task'))) return
        document.removeEventListener('focusin', once)
        escape()
        resolve()
      }),
    )
    fireEvent.click(screen.getByRole('button', { name: 'Try' }))
    await pressed
    await waitFor(() => expect(open()).toEqual(['Detail']))
  })

  it('Escape pressed as the top dialog goes closes the one beneath', async () => {
    render(<Stack />)
    fireEvent.click(screen.getByRole('button', { name: 'Try' }))
    await waitFor(() => expect(screen.getByLabelText('task')).toHaveFocus())
    const watch = new MutationObserver(() => {
      if (open().includes('Playground')) return
      watch.disconnect()
      escape()
    })
    watch.observe(document.body, { childList: true, subtree: true })
    escape()
    await waitFor(() => expect(open()).toEqual([]))
  })
})
