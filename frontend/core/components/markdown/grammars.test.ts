import { refractor } from 'refractor/all'
import { grammarFile } from './grammars'

describe('grammars loaded on demand', () => {
  it('finds the grammar file of every language name and alias the package knows', () => {
    // The core itself knows plain text.
    const names = refractor.listLanguages().filter((name) => !['plain', 'plaintext', 'text', 'txt'].includes(name))
    expect(names.length).toBeGreaterThan(350)
    expect(names.filter((name) => grammarFile(name) === undefined)).toEqual([])
  })

  it.each([
    ['js', 'javascript'],
    ['html', 'markup'],
    ['sh', 'bash'],
    ['yml', 'yaml'],
    ['python', 'python'],
    ['toString', undefined],
    ['__proto__', undefined],
    ['nosuchlanguage', undefined],
  ])('%s is in %s', (name, file) => {
    expect(grammarFile(name)).toBe(file)
  })
})
