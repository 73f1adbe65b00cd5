import { fireEvent, render, screen } from '@testing-library/react'
import i18n from '../i18n'
import { RecoveryNotice } from './RecoveryNotice'

afterEach(() => {
  delete window.__VANTOREL_RECOVERED__
})

describe('RecoveryNotice', () => {
  it.each([
    ['en', 'crashed', 'The window stopped working and was reloaded. Anything not yet saved on the page was lost.'],
    ['en', 'memory', 'The window ran out of memory and was reloaded. Anything not yet saved on the page was lost.'],
    ['zh', 'crashed', '窗口停止工作，已重新加载。页面上尚未保存的内容已丢失。'],
  ])('tells the user (%s) that the page was reloaded after the web process %s', async (language, mark, text) => {
    await i18n.changeLanguage(language)
    window.__VANTOREL_RECOVERED__ = mark
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    render(<RecoveryNotice />)
    expect(screen.getByRole('alert')).toHaveTextContent(text)
    expect(warn).toHaveBeenCalledWith(`Shown after the web process ended: ${text}`)
    warn.mockRestore()
    await i18n.changeLanguage('en')
  })

  it.each([[undefined], ['other'], [{ toString: (): string => 'crashed' }]])('shows nothing for the mark %p', (mark) => {
    window.__VANTOREL_RECOVERED__ = mark
    render(<RecoveryNotice />)
    expect(screen.queryByTestId('recovery-notice')).toBeNull()
  })

  it('stays until the user closes it', () => {
    window.__VANTOREL_RECOVERED__ = 'crashed'
    render(<RecoveryNotice />)
    fireEvent.click(screen.getByRole('button', { name: 'Close notification' }))
    expect(screen.queryByTestId('recovery-notice')).toBeNull()
  })
})
