import { act, render, screen, waitFor } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { useState } from 'react'
import { LONG_LINE_BLOCKS, NORMAL_SKILL, PUNCTUATED_BLOCKS, ordinarySkill } from '../../../../dev/fixtures/markdown-texts.mjs'
import { InlineColourWorker } from '../../../test/inlineColourWorker'
import { FRAME_CHARS, FRAME_TOKENS } from './ColouredEditor'
import { splitBlocks, splitPieces } from './editorBlocks'
import { colourBlock } from './editorColour'
import { setColourWorkerFactory } from './editorColours'
import type { ColourRequest } from './editorColour.worker'
import { MarkdownEditor } from './MarkdownEditor'

function Controlled({ initial }: { initial: string }) {
  const [value, setValue] = useState(initial)
  return <MarkdownEditor value={value} onChange={(v) => setValue(v ?? '')} textareaProps={{ 'aria-label': 'SKILL.md' }} />
}

const layer = () => screen.getByTestId('editor-colours')
const pieces = () => [...layer().querySelectorAll('.vt-editor-block')]

/** The HTML the layer shows for the text's second block, piece by piece, once coloured. */
function secondBlockColours(text: string) {
  const box = document.createElement('div')
  return colourBlock(splitBlocks(text)[1]).map((html) => {
    box.innerHTML = html
    return box.innerHTML
  })
}
const colouredAs = (text: string) => {
  const want = secondBlockColours(text)
  return () => expect(pieces().slice(1).map((p) => p.innerHTML)).toEqual(want)
}

afterEach(() => setColourWorkerFactory(() => new InlineColourWorker()))

// Real skills of 20 to 100 KB were edited without colours, behind a note.
it.each([
  ['an ordinary 5 KB skill', NORMAL_SKILL],
  ['an ordinary 74 KB skill', ordinarySkill(74_000, Infinity)],
])('%s is coloured under the text area, the same text in the same box, with no note', async (_, text) => {
  render(<Controlled initial={text} />)
  const area = await screen.findByRole('textbox', { name: 'SKILL.md' })
  await waitFor(() => expect(layer().querySelectorAll('.token.title').length).toBe((text.match(/^#+ /gm) ?? []).length))
  expect(layer().querySelectorAll('.token.code-block.language-bash').length).toBe((text.match(/```bash/g) ?? []).length)
  expect(layer().textContent).toBe(`${text}\n`)
  expect(layer().getAttribute('aria-hidden')).toBe('true')
  // In a window over the text area's box, which clips it where the text area clips its text.
  expect(area.parentElement).toBe(layer().parentElement?.parentElement)
  expect(screen.queryByRole('note')).toBeNull()
})

it('typing keeps the same text area, its focus and caret, and colours the changed block', async () => {
  render(<Controlled initial={'# Title\n\nplain words\n'} />)
  const area = (await screen.findByRole('textbox', { name: 'SKILL.md' })) as HTMLTextAreaElement
  await waitFor(() => expect(layer().querySelector('.token.title')).not.toBeNull())
  await userEvent.click(area)
  area.setSelectionRange(area.value.length, area.value.length)
  await userEvent.type(area, '\n**bold**')
  expect(screen.getByRole('textbox', { name: 'SKILL.md' })).toBe(area)
  expect(document.activeElement).toBe(area)
  expect(area.value).toBe('# Title\n\nplain words\n\n**bold**')
  expect(area.selectionStart).toBe(area.value.length)
  await waitFor(() => expect(layer().querySelector('.token.bold')?.textContent).toBe('**bold**'))
  expect(layer().textContent).toBe(`${area.value}\n`)
})

it('a block whose colouring runs past its budget stays plain, the blocks after it are coloured, and keys still edit', async () => {
  const [, scss] = LONG_LINE_BLOCKS[0]
  // The worker never finishes the costly block, as a grammar taking seconds would not.
  setColourWorkerFactory(() => {
    const w = new InlineColourWorker()
    const post = w.postMessage.bind(w)
    w.postMessage = (request: ColourRequest) => {
      if (!request.block.includes('```scss')) post(request)
    }
    return w
  })
  render(<Controlled initial={`# Before\n${scss}\n## After\n`} />)
  const area = await screen.findByRole('textbox', { name: 'SKILL.md' })
  await waitFor(() => expect(layer().querySelectorAll('.token.title')).toHaveLength(2), { timeout: 10_000 })
  expect(layer().querySelector('.token.code-block')).toBeNull()
  expect(layer().textContent).toContain(scss)
  await userEvent.type(area, 'x')
  expect(area).toHaveValue(`# Before\n${scss}\n## After\nx`)
  expect(screen.queryByRole('note')).toBeNull()
})

// A paste of a long text laid the whole layer out in the frame of the paste, on top of the text
// area's own layout: several times as long as the bare text area took.
it('a long pasted text is drawn over frames, the text area showing its own text until the layer holds all of it', async () => {
  render(<Controlled initial={'# Short\n'} />)
  const area = (await screen.findByRole('textbox', { name: 'SKILL.md' })) as HTMLTextAreaElement
  await waitFor(() => expect(layer().querySelector('.token.title')).not.toBeNull())
  expect(layer().hasAttribute('data-pending')).toBe(false)
  const text = ordinarySkill(100_000, Infinity)
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!.call(area, text)
    area.dispatchEvent(new Event('input', { bubbles: true }))
  })
  expect(area.value).toBe(text)
  // The frame of the paste lays out about one frame's share of the text in the layer.
  expect(layer().hasAttribute('data-pending')).toBe(true)
  expect(layer().textContent!.length).toBeLessThan(FRAME_CHARS * 1.5)
  await waitFor(() => expect(layer().hasAttribute('data-pending')).toBe(false))
  expect(layer().textContent).toBe(`${text}\n`)
  await waitFor(() => expect(layer().querySelectorAll('.token.title').length).toBe((text.match(/^#+ /gm) ?? []).length))
})

// A key in a long block drew the whole block anew, twice: plain, then in its new colours.
it('a key in a long block draws anew only the piece it is in; the others keep their nodes and colours', async () => {
  const text = `# Notes\n\n${'> a\nb\n'.repeat(2000)}`
  render(<Controlled initial={text} />)
  const area = (await screen.findByRole('textbox', { name: 'SKILL.md' })) as HTMLTextAreaElement
  await waitFor(colouredAs(text))
  const before = pieces()
  expect(before.length).toBe(1 + splitPieces(splitBlocks(text)[1]).length)
  const changed: Node[] = []
  const watch = new MutationObserver((records) => changed.push(...records.map((r) => r.target)))
  watch.observe(layer(), { subtree: true, childList: true, characterData: true, attributes: true })
  await userEvent.type(area, 'x')
  await waitFor(colouredAs(`${text}x`))
  watch.disconnect()
  const after = pieces()
  expect(after.slice(0, -1)).toEqual(before.slice(0, -1))
  after.slice(0, -1).forEach((piece, i) => expect(piece).toBe(before[i]))
  for (const target of changed) expect(before.slice(0, -1).some((piece) => piece.contains(target))).toBe(false)
  expect(layer().textContent).toBe(`${text}x\n`)
})

// Colours for long lines of punctuation, hundreds of tokens a line, were drawn for the whole
// block in one frame, and again at each key: the page froze for half a second.
describe('long lines of punctuation', () => {
  it.each(PUNCTUATED_BLOCKS)(
    '%s: each line is drawn on its own, a frame\'s share of tokens at a time, and a key draws only its line anew',
    async (_, text) => {
      // The token nodes each draw adds, as React commits it.
      const drawn: number[] = []
      const watch = new MutationObserver((records) => {
        let n = 0
        for (const r of records) for (const node of r.addedNodes) if (node instanceof Element) n += 1 + node.getElementsByTagName('span').length
        drawn.push(n)
      })
      render(<Controlled initial={'# T\n'} />)
      const area = (await screen.findByRole('textbox', { name: 'SKILL.md' })) as HTMLTextAreaElement
      watch.observe(layer(), { subtree: true, childList: true })
      act(() => {
        Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!.call(area, text)
        area.dispatchEvent(new Event('input', { bubbles: true }))
      })
      await waitFor(colouredAs(text), { timeout: 10_000 })
      // No draw adds more than a frame's tokens (and the pieces' own boxes).
      expect(Math.max(...drawn)).toBeLessThanOrEqual(FRAME_TOKENS + 20)
      watch.disconnect()

      const before = pieces()
      const line = text.split('\n')[10]
      const at = text.indexOf(line) + 7
      await userEvent.type(area, 'x', { initialSelectionStart: at, initialSelectionEnd: at })
      const typed = `${text.slice(0, at)}x${text.slice(at)}`
      expect(area.value).toBe(typed)
      await waitFor(colouredAs(typed), { timeout: 10_000 })
      const redrawn = pieces().filter((p) => !before.includes(p))
      expect(redrawn.map((p) => p.textContent)).toEqual([`${line.slice(0, 7)}x${line.slice(7)}\n`])
      expect(layer().textContent).toBe(`${typed}\n`)
    },
  )

  it('a line with more tokens than a frame can draw is drawn plain; the lines around it keep their colours', async () => {
    const [, markup] = PUNCTUATED_BLOCKS[0]
    const lines = markup.split('\n')
    const long = lines[4].repeat(3)
    const text = [...lines.slice(0, 5), long, ...lines.slice(5)].join('\n')
    render(<Controlled initial={text} />)
    const lineColoured = () => pieces().filter((p) => p.textContent === `${lines[4]}\n`).map((p) => !!p.querySelector('.token.tag'))
    await waitFor(() => expect(lineColoured()).toEqual(Array(15).fill(true)), { timeout: 10_000 })
    const drawnPlain = pieces().find((p) => p.textContent === `${long}\n`)
    expect(drawnPlain?.children).toHaveLength(0)
    expect(layer().textContent).toBe(`${text}\n`)
  })
})

// The text area scrolls itself: the layer follows it, and so does the preview, from the side the
// pointer is on. (jsdom lays nothing out: each box is given its heights and scroll.)
it.each([
  ['the text area', 'text'],
  ['the preview', 'preview'],
] as const)('scrolling %s moves the colours and the other side to the same place', async (_, side) => {
  const { container } = render(<Controlled initial={NORMAL_SKILL} />)
  const area = await screen.findByRole('textbox', { name: 'SKILL.md' })
  const preview = container.querySelector<HTMLElement>('.w-md-editor-preview')!
  const box = (el: HTMLElement, scrollHeight: number, clientHeight: number) => {
    let top = 0
    Object.defineProperties(el, {
      scrollHeight: { value: scrollHeight },
      clientHeight: { value: clientHeight },
      scrollTop: { get: () => top, set: (v: number) => (top = v) },
    })
  }
  box(area, 1100, 100)
  box(preview, 2200, 200)
  const [source, target, moved] = side === 'text' ? [area, preview, 1000] : [preview, area, 500]
  await userEvent.hover(area)
  if (side === 'preview') await userEvent.unhover(area)
  source.scrollTop = side === 'text' ? 500 : 1000
  act(() => void source.dispatchEvent(new Event('scroll')))
  expect(target.scrollTop).toBe(moved)
  if (side === 'preview') act(() => void area.dispatchEvent(new Event('scroll')))
  expect(layer().style.transform).toBe('translate(0px, -500px)')
})
