// Tab in the editor's text area, looked at before the editor's own keys. Tab indents as the
// editor has it; Shift+Tab takes indentation away and never types; after Escape, the next Tab or
// Shift+Tab is the web view's and moves the focus on, so the keyboard alone can leave the editor.
// Ctrl+Tab (and Alt, Meta) is the web view's too: it never types.
import { insertTextAtPosition } from '@uiw/react-md-editor/nohighlight'

export interface TabState {
  /** Escape was the last key: the next Tab leaves the text area. */
  escaped: boolean
}

const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock'])

/** The editor's Tab inserts two spaces `tabSize` times over; that is one level. */
export const indentUnit = (tabSize: number) => '  '.repeat(tabSize)

/**
 * Takes one level away from each line the selection touches (a tab, or up to one level of
 * spaces), as one edit that undo takes back. A selection that ends at a line's start leaves that
 * line alone. Lines without indentation stay; the selection keeps to its text.
 */
export function outdent(area: HTMLTextAreaElement, unit: string) {
  const { value, selectionStart: start, selectionEnd: end } = area
  const from = value.lastIndexOf('\n', start - 1) + 1
  const lastAt = end > start && value[end - 1] === '\n' ? end - 1 : end
  const newline = value.indexOf('\n', lastAt)
  const to = newline < 0 ? value.length : newline
  const lines = value.slice(from, to).split('\n')
  const cut = lines.map((line) => (line.startsWith('\t') ? 1 : Math.min(/^ */.exec(line)![0].length, unit.length)))
  if (cut.every((n) => n === 0)) return
  // Where a place in the old text lands once the cuts are made.
  const moved = (at: number) => {
    let lineStart = from
    let removed = 0
    for (const [i, line] of lines.entries()) {
      if (at <= lineStart + line.length) return at - removed - Math.min(cut[i], at - lineStart)
      removed += cut[i]
      lineStart += line.length + 1
    }
    return at - removed
  }
  const [newStart, newEnd] = [moved(start), moved(end)]
  area.setSelectionRange(from, to)
  insertTextAtPosition(area, lines.map((line, i) => line.slice(cut[i])).join('\n'))
  area.setSelectionRange(newStart, newEnd)
}

/**
 * Tab, Shift+Tab and Escape in the text area. True when the key is settled here and the editor's
 * own keys must not see it (the default action then stays where it was not prevented).
 */
export function tabKey(e: KeyboardEvent, state: TabState, tabSize: number): boolean {
  if (e.isComposing) return false
  if (e.key === 'Escape') {
    state.escaped = true
    return false
  }
  // Shift+Tab comes from GTK as ISO_Left_Tab, which the web view names no key: the Tab key's code says it.
  if (e.key !== 'Tab' && e.code !== 'Tab') {
    if (!MODIFIERS.has(e.key)) state.escaped = false
    return false
  }
  const escaped = state.escaped
  state.escaped = false
  if (escaped || e.ctrlKey || e.altKey || e.metaKey) return true
  if (!e.shiftKey) return false
  e.preventDefault()
  outdent(e.target as HTMLTextAreaElement, indentUnit(tabSize))
  return true
}
