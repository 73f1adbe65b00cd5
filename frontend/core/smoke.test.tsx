import { render, screen } from '@testing-library/react'

test('renders a React tree in jsdom', () => {
  render(<p>ready</p>)
  expect(screen.getByText('ready')).toBeInTheDocument()
})
