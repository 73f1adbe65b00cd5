import { act, render } from '@testing-library/react'
import type { Components } from 'hast-util-to-jsx-runtime'
import type { Element, Root } from 'hast'
import { FRAME_NODES, SlicedTree, nodeText } from './SlicedTree'

const para = (i: number): Element => ({ type: 'element', tagName: 'p', properties: {}, children: [{ type: 'text', value: `para ${i}` }] })
const paragraphs = (n: number): Root => ({ type: 'root', children: Array.from({ length: n }, (_, i) => para(i)) })
// One table of many rows: a single top-level element, split inside.
const table = (rows: number): Root => ({
  type: 'root',
  children: [
    {
      type: 'element',
      tagName: 'table',
      properties: {},
      children: [
        { type: 'text', value: '\n' },
        {
          type: 'element',
          tagName: 'tbody',
          properties: {},
          children: Array.from({ length: rows }, (_, i) => ({
            type: 'element' as const,
            tagName: 'tr',
            properties: {},
            children: [{ type: 'element' as const, tagName: 'td', properties: {}, children: [{ type: 'text' as const, value: `row ${i}` }] }],
          })),
        },
      ],
    },
  ],
})

const components: Components = {}

describe('turning a large tree into elements', () => {
  afterEach(() => vi.useRealTimers())

  it.each([
    ['6,000 paragraphs', paragraphs(6000), 'p', 6000, 'para 5999'],
    ['one table of 5,000 rows', table(5000), 'tr', 5000, 'row 4999'],
  ])('%s: the first commit holds one slice, the rest follow frame by frame', async (_, tree, tag, total, last) => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] })
    const onShown = vi.fn()
    const { container } = render(<SlicedTree tree={tree} components={components} onShown={onShown} />)
    const first = container.querySelectorAll(tag).length
    expect(first).toBeGreaterThan(0)
    expect(first).toBeLessThanOrEqual(FRAME_NODES)
    expect(onShown).toHaveBeenLastCalledWith(tree, false)
    await act(async () => vi.advanceTimersToNextFrame())
    expect(container.querySelectorAll(tag).length).toBeGreaterThan(first)
    for (let i = 0; i < 200 && container.querySelectorAll(tag).length < total; i++) await act(async () => vi.advanceTimersToNextFrame())
    expect(container.querySelectorAll(tag).length).toBe(total)
    expect(container.querySelectorAll(tag)[total - 1].textContent).toBe(last)
    expect(onShown).toHaveBeenLastCalledWith(tree, true)
    expect(container.querySelectorAll('md-slice')).toHaveLength(0)
  })

  it('keeps what a grown tree shares with the one before and shows it at once', async () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] })
    const { container, rerender } = render(<SlicedTree tree={paragraphs(3000)} components={components} />)
    for (let i = 0; i < 200 && container.querySelectorAll('p').length < 3000; i++) await act(async () => vi.advanceTimersToNextFrame())
    rerender(<SlicedTree tree={paragraphs(3010)} components={components} />)
    expect(container.querySelectorAll('p').length).toBeGreaterThanOrEqual(3000)
  })

  it('gives components the text of a node that was split', () => {
    const code: Element = {
      type: 'element',
      tagName: 'code',
      properties: { className: ['language-js'] },
      children: Array.from({ length: 400 }, (_, i) => ({ type: 'element' as const, tagName: 'span', properties: {}, children: [{ type: 'text' as const, value: `${i},` }] })),
    }
    const seen: string[] = []
    const withCode: Components = {
      code: ({ node, children }) => {
        seen.push(nodeText(node))
        return <code>{children}</code>
      },
    }
    render(<SlicedTree tree={{ type: 'root', children: [code] }} components={withCode} />)
    expect(seen.at(-1)).toBe(Array.from({ length: 400 }, (_, i) => `${i},`).join(''))
  })
})
