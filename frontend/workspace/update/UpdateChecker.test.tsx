import { act, fireEvent, render, screen } from '@testing-library/react'
import i18n from '@core/i18n'
import { hostBridge, type Channel, type DownloadEvent } from '@core/bridge'
import { installFakeBridge, type FakeBridge } from '@core/testing/fakeBridge'
import { UpdateChecker } from './UpdateChecker'

let bridge: FakeBridge

const offer = { rid: 1, currentVersion: '0.2.7', version: '0.2.8', date: null, body: 'Line one\nLine two', rawJson: {} }

beforeEach(async () => {
  vi.useFakeTimers()
  await i18n.changeLanguage('en')
  bridge = installFakeBridge()
  bridge.on('plugin:process|restart', null)
})
afterEach(() => {
  bridge.uninstall()
  vi.useRealTimers()
  vi.restoreAllMocks()
})

const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)))
const click = (name: string) => act(async () => void fireEvent.click(screen.getByRole('button', { name })))
const card = () => screen.queryByTestId('update-checker')

// A download whose channel events are sent by the test, then settled.
function scriptDownload() {
  let channel: Channel<DownloadEvent> | undefined
  let settle: { resolve: () => void; reject: (e: unknown) => void } | undefined
  let index = 0
  bridge.on('plugin:updater|download_and_install', (args: { onEvent: Channel<DownloadEvent> }) => {
    channel = args.onEvent
    return new Promise<void>((resolve, reject) => (settle = { resolve, reject }))
  })
  return {
    send: (message: DownloadEvent) => act(async () => bridge.emit(channel!.id, { index: index++, message })),
    finish: () => act(async () => settle!.resolve()),
    fail: (e: unknown) => act(async () => settle!.reject(e)),
  }
}

async function mountWithOffer(title = 'Update Available') {
  bridge.on('plugin:updater|check', offer)
  render(<UpdateChecker />)
  await advance(5000)
  expect(screen.getByText(title)).toBeInTheDocument()
}

describe('UpdateChecker', () => {
  it('checks once, five seconds after mount, and shows nothing when there is no update', async () => {
    let answer: (v: null) => void = () => {}
    bridge.on('plugin:updater|check', () => new Promise((r) => (answer = r)))
    render(<UpdateChecker />)
    await advance(4999)
    expect(bridge.callsOf('plugin:updater|check')).toHaveLength(0)
    expect(card()).toBeNull()
    await advance(1)
    expect(bridge.callsOf('plugin:updater|check')).toEqual([{ name: 'plugin:updater|check', args: {} }])
    expect(screen.getByText('Checking for updates...')).toBeInTheDocument()
    await act(async () => answer(null))
    expect(card()).toBeNull()
    await advance(600_000)
    expect(bridge.callsOf('plugin:updater|check')).toHaveLength(1)
  })

  it('a silent check that fails shows nothing', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    bridge.on('plugin:updater|check', () => {
      throw 'Failed to fetch the release manifest: the server answered 500'
    })
    render(<UpdateChecker />)
    await advance(5000)
    expect(card()).toBeNull()
    expect(error).toHaveBeenCalledWith('Update check failed:', 'Failed to fetch the release manifest: the server answered 500')
  })

  it('offers the update with both versions and the notes as one paragraph; Later hides it', async () => {
    await mountWithOffer()
    expect(screen.getByText(/Version 0\.2\.8 is available/)).toBeInTheDocument()
    expect(screen.getByText('(current: 0.2.7)')).toBeInTheDocument()
    expect(screen.getByTestId('update-notes')).toHaveTextContent('Line one Line two')
    expect(screen.getByTestId('update-notes')).toHaveClass('max-h-20', 'overflow-y-auto')
    await click('Later')
    expect(card()).toBeNull()
  })

  it('notes of the wrong kind are left out: the offer shows without them', async () => {
    bridge.on('plugin:updater|check', { ...offer, body: { en: 'Line one' } })
    render(<UpdateChecker />)
    await advance(5000)
    expect(screen.getByText(/Version 0\.2\.8 is available/)).toBeInTheDocument()
    expect(screen.queryByTestId('update-notes')).toBeNull()
  })

  it('the close button dismisses the offer', async () => {
    await mountWithOffer()
    await click('Close')
    expect(card()).toBeNull()
  })

  it.each([
    ['with a length, in chunks of 333, 333 and 334', 1000, ['33%', '67%', '100%']],
    ['without a length', null, ['0%', '0%', '0%']],
  ])('downloads %s with a progress bar, then offers the restart', async (_what, contentLength, shown) => {
    await mountWithOffer()
    const download = scriptDownload()
    await click('Download & Install')
    expect(screen.getByText('Downloading...')).toBeInTheDocument()
    expect(screen.getByText('0%')).toBeInTheDocument()
    // The release is asked for once more before downloading.
    expect(bridge.callsOf('plugin:updater|check')).toHaveLength(2)
    expect(bridge.callsOf('plugin:updater|download_and_install')[0].args).toMatchObject({ rid: 1 })

    await download.send({ event: 'Started', data: { contentLength: contentLength ?? undefined } })
    for (const [i, chunk] of [333, 333, 334].entries()) {
      await download.send({ event: 'Progress', data: { chunkLength: chunk } })
      expect(screen.getByText(shown[i])).toBeInTheDocument()
    }
    await download.send({ event: 'Finished' })
    expect(screen.getByText('100%')).toBeInTheDocument()
    expect(screen.getByRole('progressbar')).toHaveStyle({ width: '100%' })
    await download.finish()
    expect(screen.getByText('Ready to Install')).toBeInTheDocument()
    expect(screen.getByText('Update downloaded. Restart to apply changes.')).toBeInTheDocument()
    expect(screen.queryByRole('button', { name: 'Close' })).toBeNull()
    await click('Restart Now')
    expect(bridge.callsOf('plugin:process|restart')).toHaveLength(1)
  })

  it('a failed download shows the error; Try again checks and offers the release again', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    await mountWithOffer()
    const download = scriptDownload()
    await click('Download & Install')
    await download.fail('Signature verification failed')
    expect(screen.getByText('Update Error')).toBeInTheDocument()
    expect(screen.getByText('Download failed')).toBeInTheDocument()
    expect(error).toHaveBeenCalledWith('Download failed:', 'Signature verification failed')
    await click('Try again')
    expect(screen.getByText('Update Available')).toBeInTheDocument()
    expect(bridge.callsOf('plugin:updater|check')).toHaveLength(3)
  })

  it('Try again without an update shows "Up to date!" for three seconds', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await mountWithOffer()
    const download = scriptDownload()
    await click('Download & Install')
    await download.fail('Disk full')
    bridge.on('plugin:updater|check', null)
    await click('Try again')
    expect(screen.getByText('Up to date!')).toBeInTheDocument()
    await advance(2999)
    expect(screen.getByText('Up to date!')).toBeInTheDocument()
    await advance(1)
    expect(card()).toBeNull()
  })

  it('a failed check from Try again shows the check error with Try again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await mountWithOffer()
    const download = scriptDownload()
    await click('Download & Install')
    await download.fail('x')
    bridge.on('plugin:updater|check', () => {
      throw 'unreachable'
    })
    await click('Try again')
    expect(screen.getByText('Update check failed')).toBeInTheDocument()
    // A failure raised in the page itself shows its own message.
    vi.spyOn(hostBridge, 'checkForUpdate').mockRejectedValue(new Error('Network is down'))
    await click('Try again')
    expect(screen.getByText('Network is down')).toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'Try again' })).toBeInTheDocument()
  })

  it('a release withdrawn before the download makes the card disappear', async () => {
    await mountWithOffer()
    bridge.on('plugin:updater|check', null)
    await click('Download & Install')
    expect(card()).toBeNull()
    expect(bridge.callsOf('plugin:updater|download_and_install')).toHaveLength(0)
  })

  it('speaks Chinese', async () => {
    await i18n.changeLanguage('zh')
    await mountWithOffer('发现新版本')
    expect(screen.getByText(/新版本 0\.2\.8 可用/)).toBeInTheDocument()
    expect(screen.getByText('(当前: 0.2.7)')).toBeInTheDocument()
    expect(screen.getByRole('button', { name: '下载并安装' })).toBeInTheDocument()
  })
})
