import { fireEvent, render, screen } from '@testing-library/react'
import { MemoryRouter } from 'react-router-dom'
import '../i18n'
import i18n from '../i18n'
import { AppBoundary } from './ErrorBoundary'
import { lazyDialog } from './lazy/dialog'

let failing = true
function Fragile({ label }: { label: string }) {
  if (failing) throw new Error(`${label} broke`)
  return <p>{label} works</p>
}

beforeEach(async () => {
  failing = true
  await i18n.changeLanguage('en')
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => vi.restoreAllMocks())

describe('a lazily loaded dialog', () => {
  const Dialog = lazyDialog('sample', async () => ({ default: (_props: { onClose: () => void }) => <Fragile label="dialog" /> }))

  it('that throws shows a closable message, logs the fault and leaves the page around it', async () => {
    const onClose = vi.fn()
    render(
      <MemoryRouter>
        <p>page text</p>
        <Dialog onClose={onClose} />
      </MemoryRouter>,
    )
    const fault = await screen.findByTestId('dialog-fault')
    expect(fault).toHaveTextContent('This dialog ran into a problem.')
    expect(screen.getByRole('dialog', { name: 'Something went wrong' })).toBe(fault)
    fireEvent.click(screen.getByRole('button', { name: 'Close' }))
    expect(onClose).toHaveBeenCalledTimes(1)
    expect(screen.getByText('page text')).toBeInTheDocument()
    expect(console.error).toHaveBeenCalledWith('[ErrorBoundary] dialog sample failed:', expect.objectContaining({ message: 'dialog broke' }), expect.any(String))
  })

  it('whose module fails to load shows the same message', async () => {
    const Missing = lazyDialog<{ onClose: () => void }>('missing', () => Promise.reject(new Error('chunk missing')))
    render(<Missing onClose={() => {}} />)
    expect(await screen.findByTestId('dialog-fault')).toBeInTheDocument()
  })

  it('shows its content when nothing fails', async () => {
    failing = false
    render(<Dialog onClose={() => {}} />)
    expect(await screen.findByText('dialog works')).toBeInTheDocument()
  })
})

describe('the root boundary', () => {
  it.each([
    ['en', 'Something went wrong', 'Try again'],
    ['zh', '出现了问题', '重试'],
  ])('never leaves a blank window (%s), and tries again on request', async (lang, title, retry) => {
    await i18n.changeLanguage(lang)
    render(
      <AppBoundary>
        <Fragile label="shell" />
      </AppBoundary>,
    )
    expect(screen.getByTestId('app-fault')).toHaveTextContent(title)
    failing = false
    fireEvent.click(screen.getByRole('button', { name: retry }))
    expect(screen.getByText('shell works')).toBeInTheDocument()
  })
})
