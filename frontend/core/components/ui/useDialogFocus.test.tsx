import { render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { useRef, useState, type ReactNode } from 'react'
import { useDialogFocus } from './useDialogFocus'

function Panel({ label, onEscape, children }: { label: string; onEscape?: () => void; children?: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null)
  useDialogFocus(ref, { onEscape })
  return (
    <div ref={ref} role="dialog" aria-modal="true" aria-label={label}>
      {children}
    </div>
  )
}

function Page({ escapes = true, inner = false }: { escapes?: boolean; inner?: boolean }) {
  const [open, setOpen] = useState(false)
  const [nested, setNested] = useState(false)
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      <button type="button">Behind</button>
      {open && (
        <Panel label="Outer" onEscape={escapes ? () => setOpen(false) : undefined}>
          <a href="#top">Help</a>
          <button type="button">First</button>
          <input aria-label="Field" />
          <button type="button" disabled>
            Off
          </button>
          <button type="button" onClick={() => (inner ? setNested(true) : setOpen(false))}>
            Last
          </button>
          {nested && (
            <Panel label="Inner" onEscape={() => setNested(false)}>
              <button type="button">Inner button</button>
            </Panel>
          )}
        </Panel>
      )}
    </>
  )
}

const open = () => userEvent.click(screen.getByRole('button', { name: 'Open' }))

describe('useDialogFocus', () => {
  it('moves the focus to the first control that is not a link and keeps Tab inside', async () => {
    render(<Page />)
    await open()
    expect(screen.getByRole('button', { name: 'First' })).toHaveFocus()
    await userEvent.tab()
    expect(screen.getByLabelText('Field')).toHaveFocus()
    await userEvent.tab()
    expect(screen.getByRole('button', { name: 'Last' })).toHaveFocus()
    await userEvent.tab()
    expect(screen.getByRole('link', { name: 'Help' })).toHaveFocus()
    await userEvent.tab({ shift: true })
    expect(screen.getByRole('button', { name: 'Last' })).toHaveFocus()
  })

  it('closes on Escape and gives the focus back to the opener', async () => {
    render(<Page />)
    await open()
    await userEvent.keyboard('{Escape}')
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(screen.getByRole('button', { name: 'Open' })).toHaveFocus()
  })

  it('gives the focus back when a button inside closes it', async () => {
    render(<Page />)
    await open()
    await userEvent.click(screen.getByRole('button', { name: 'Last' }))
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(screen.getByRole('button', { name: 'Open' })).toHaveFocus()
  })

  it('can take the focus on the dialog itself rather than on its first field', async () => {
    function Form() {
      const ref = useRef<HTMLDivElement>(null)
      useDialogFocus(ref, { focusFirst: false })
      return (
        <div ref={ref} role="dialog" aria-label="Code">
          <input aria-label="Code field" />
        </div>
      )
    }
    render(<Form />)
    expect(screen.getByRole('dialog', { name: 'Code' })).toHaveFocus()
    await userEvent.tab()
    expect(screen.getByLabelText('Code field')).toHaveFocus()
  })

  it('stays open on Escape where the dialog has no Escape action', async () => {
    render(<Page escapes={false} />)
    await open()
    await userEvent.keyboard('{Escape}')
    expect(screen.getByRole('dialog', { name: 'Outer' })).toBeInTheDocument()
  })

  it('lets only the innermost of two open dialogs answer Escape and Tab', async () => {
    render(<Page inner />)
    await open()
    await userEvent.click(screen.getByRole('button', { name: 'Last' }))
    const inner = screen.getByRole('button', { name: 'Inner button' })
    expect(inner).toHaveFocus()
    await userEvent.tab()
    expect(inner).toHaveFocus()
    await userEvent.keyboard('{Escape}')
    expect(screen.queryByRole('dialog', { name: 'Inner' })).toBeNull()
    expect(screen.getByRole('dialog', { name: 'Outer' })).toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'Last' })).toHaveFocus()
  })
})
