import { fireEvent, render, screen } from '@testing-library/react'
import { ToolIcon } from './ToolIcon'

afterEach(() => vi.unstubAllEnvs())

it('shows the remote image, then the letter square for good once it fails', () => {
  const { rerender } = render(<ToolIcon toolId="continue" />)
  const img = screen.getByRole('img', { name: 'continue' })
  expect(img.tagName).toBe('IMG')
  fireEvent.error(img)
  const square = screen.getByRole('img', { name: 'continue' })
  expect(square.tagName).toBe('DIV')
  expect(square).toHaveTextContent('CO')
  expect(square).toHaveStyle({ backgroundColor: '#F59E0B' })
  rerender(<ToolIcon toolId="claude" />)
  expect(screen.getByRole('img', { name: 'claude' }).tagName).toBe('DIV')
})

it('an id outside the table is a grey square at once, with letters sized to the icon', () => {
  render(<ToolIcon toolId="mytool" size={40} />)
  const square = screen.getByRole('img', { name: 'mytool' })
  expect(square.tagName).toBe('DIV')
  expect(square).toHaveTextContent('MY')
  expect(square).toHaveStyle({ backgroundColor: '#6B7280', fontSize: '16px', width: '40px' })
})

it('takes every icon from the configured icon host when the build names one', () => {
  vi.stubEnv('VITE_TOOL_ICON_BASE', 'http://127.0.0.1:47831/tool-icons/')
  render(<ToolIcon toolId="zed" />)
  expect(screen.getByRole('img', { name: 'zed' })).toHaveAttribute('src', 'http://127.0.0.1:47831/tool-icons/zed.png')
})
