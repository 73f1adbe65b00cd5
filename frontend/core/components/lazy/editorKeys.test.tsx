import { fireEvent, render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { useState } from 'react'
import i18n from '../../i18n'
import { MarkdownEditor } from './MarkdownEditor'

// The editor between two other controls, as on the create page.
function Page({ initial }: { initial: string }) {
  const [value, setValue] = useState(initial)
  return (
    <>
      <button type="button">before</button>
      <MarkdownEditor value={value} onChange={(v) => setValue(v ?? '')} preview="edit" textareaProps={{ 'aria-label': 'SKILL.md' }} />
      <button type="button">after</button>
    </>
  )
}

/** The text area with the focus, its selection from `start` to `end` (a caret when no end). */
async function editor(text: string, start: number, end = start) {
  render(<Page initial={text} />)
  const area = (await screen.findByRole('textbox', { name: 'SKILL.md' })) as HTMLTextAreaElement
  area.focus()
  area.setSelectionRange(start, end)
  return area
}

afterEach(async () => {
  await i18n.changeLanguage('en')
})

const [TAB, BACK] = ['{Tab}', '{Shift>}{Tab}{/Shift}']

it.each([
  // Tab indents as the editor always has: at the caret, or every line of a selection.
  ['Tab at the caret', 'hello world', [5], TAB, 'hello     world', [9]],
  ['Tab over two lines', 'a\nb', [0, 3], TAB, '    a\n    b', null],
  // Shift+Tab takes away at most one level and never types.
  ['Shift+Tab inside a line without indentation', 'hello world', [5], BACK, 'hello world', [5]],
  ['Shift+Tab on an indented line', '    hello', [9], BACK, 'hello', [5]],
  ['Shift+Tab with the caret in the indentation', '    hello', [2], BACK, 'hello', [0]],
  ['Shift+Tab takes one level of two', '        x', [9], BACK, '    x', [5]],
  ['Shift+Tab takes what there is of a level', '  x', [3], BACK, 'x', [1]],
  ['Shift+Tab takes a tab', '\t\tx', [3], BACK, '\tx', [2]],
  ['Shift+Tab over lines, the unindented one kept', '    a\n  b\nc\n\td', [6, 13], BACK, '    a\nb\nc\nd', [6, 10]],
  ['Shift+Tab leaves the line a selection ends at the start of', '    a\n    b', [0, 6], BACK, 'a\n    b', [0, 2]],
  // Escape arms only the next key: typed in between, Tab indents again.
  ['Escape, a letter, Tab', 'ab', [1], '{Escape}x{Tab}', 'ax    b', [6]],
])('%s', async (_, text, [start, end], keys, after, selection) => {
  const area = await editor(text, start, end)
  await userEvent.keyboard(keys)
  expect(area).toHaveValue(after)
  expect(document.activeElement).toBe(area)
  if (selection) expect([area.selectionStart, area.selectionEnd]).toEqual([selection[0], selection[1] ?? selection[0]])
})

// A browser switches its tabs with Ctrl+Tab; the editor leaves it (and Alt, Meta) to the web view.
it.each([['Ctrl', { ctrlKey: true }], ['Ctrl+Shift', { ctrlKey: true, shiftKey: true }], ['Alt', { altKey: true }]])(
  '%s+Tab types nothing and is left to the web view',
  async (_, modifiers) => {
    const area = await editor('hello world', 5)
    expect(fireEvent.keyDown(area, { key: 'Tab', code: 'Tab', ...modifiers })).toBe(true)
    expect(area).toHaveValue('hello world')
  },
)

it('Shift+Tab as the web view on GTK sends it, a key without a name on the Tab key, takes a level away', async () => {
  const area = await editor('    hello', 9)
  expect(fireEvent.keyDown(area, { key: 'Unidentified', code: 'Tab', shiftKey: true })).toBe(false)
  expect(area).toHaveValue('hello')
})

it('Shift+Tab is one edit: the editor\'s owner gets the new text', async () => {
  const seen: string[] = []
  render(<MarkdownEditor value={'    a\n    b'} onChange={(v) => seen.push(v ?? '')} textareaProps={{ 'aria-label': 'SKILL.md' }} />)
  const area = (await screen.findByRole('textbox', { name: 'SKILL.md' })) as HTMLTextAreaElement
  area.focus()
  area.setSelectionRange(0, area.value.length)
  await userEvent.keyboard(BACK)
  expect(seen).toEqual(['a\nb'])
})

it.each([
  ['Tab', TAB, 'after'],
  ['Shift+Tab', BACK, null],
])('after Escape, %s moves the focus out of the text area and types nothing', async (_, keys, to) => {
  const area = await editor('    hello', 4)
  await userEvent.keyboard(`{Escape}${keys}`)
  expect(area).toHaveValue('    hello')
  expect(document.activeElement).not.toBe(area)
  if (to) expect(document.activeElement).toBe(screen.getByRole('button', { name: to }))
  // Back in the text area, Tab indents again.
  area.focus()
  area.setSelectionRange(0, 0)
  await userEvent.keyboard(TAB)
  expect(area).toHaveValue('        hello')
})

it('leaving the text area after Escape disarms it', async () => {
  const area = await editor('ab', 1)
  await userEvent.keyboard('{Escape}')
  screen.getByRole('button', { name: 'after' }).focus()
  area.focus()
  area.setSelectionRange(1, 1)
  await userEvent.keyboard(TAB)
  expect(area).toHaveValue('a    b')
})

it.each([
  ['en', 'Tab indents, Shift+Tab removes indentation. To leave the editor, press Escape, then Tab or Shift+Tab.'],
  ['zh', 'Tab 键缩进，Shift+Tab 减少缩进。要离开编辑器，请先按 Esc，再按 Tab 或 Shift+Tab。'],
])('the text area tells how to leave it (%s), beside a description of its own', async (lang, text) => {
  await i18n.changeLanguage(lang)
  render(
    <>
      <p id="own">Own words.</p>
      <MarkdownEditor value="" textareaProps={{ 'aria-label': 'SKILL.md', 'aria-describedby': 'own' }} />
    </>,
  )
  expect(await screen.findByRole('textbox', { name: 'SKILL.md' })).toHaveAccessibleDescription(`Own words. ${text}`)
})

it('an editor that leaves Tab to the web view says nothing of it, and Tab moves on', async () => {
  render(
    <>
      <MarkdownEditor value="ab" defaultTabEnable textareaProps={{ 'aria-label': 'SKILL.md' }} />
      <button type="button">after</button>
    </>,
  )
  const area = await screen.findByRole('textbox', { name: 'SKILL.md' })
  expect(area).not.toHaveAccessibleDescription()
  area.focus()
  await userEvent.keyboard(TAB)
  expect(area).toHaveValue('ab')
  expect(document.activeElement).toBe(screen.getByRole('button', { name: 'after' }))
})
