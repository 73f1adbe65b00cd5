import { cn } from './utils'

describe('cn', () => {
  it.each([
    [['a', 'b'], 'a b'],
    [['max-w-lg', 'max-w-2xl'], 'max-w-2xl'],
    [['h-9 px-4', 'h-auto'], 'px-4 h-auto'],
    [['x', { y: true, z: false }, ['w', undefined], null, ''], 'x y w'],
    [['bg-foreground text-background', 'bg-secondary'], 'text-background bg-secondary'],
  ])('joins %j into %s', (input, expected) => {
    expect(cn(...(input as Parameters<typeof cn>))).toBe(expected)
  })
})
