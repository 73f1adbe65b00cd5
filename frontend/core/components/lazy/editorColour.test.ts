import { splitPieces } from './editorBlocks'
import { colourBlock } from './editorColour'

// The layer replaces a piece's nodes only when that piece's HTML changes, so the colours come cut
// where the pieces end.
it("a block's colours come a piece at a time: each holds its piece's text, and a token cut between pieces goes on in the next", () => {
  const code = Array.from({ length: 300 }, (_, i) => `print("<b>line ${i} & more</b>")  # note ${i * 7}`).join('\n')
  const block = `Intro line\n\`\`\`python\n${code}\n\`\`\`\n`
  const pieces = splitPieces(block)
  const html = colourBlock(block)
  expect(pieces.length).toBeGreaterThan(3)
  expect(html).toHaveLength(pieces.length)
  html.forEach((piece, i) => {
    const box = document.createElement('div')
    box.innerHTML = piece
    expect(box.textContent).toBe(pieces[i])
    expect(box.querySelector('b')).toBeNull()
    // Inside the fence, every piece's code is in the code block's token, its strings coloured.
    const inCode = [...box.querySelectorAll('.token.string')]
    if (i > 0 && i < pieces.length - 1) {
      expect(inCode.length).toBeGreaterThan(0)
      for (const token of inCode) expect(token.closest('.token.code-block')).not.toBeNull()
    }
  })
})

it('a block of one piece, and no block, come whole', () => {
  expect(colourBlock('# Title\n')).toEqual(['<span class="token title important"><span class="token punctuation">#</span> Title</span>\n'])
  expect(colourBlock('')).toEqual([])
})
