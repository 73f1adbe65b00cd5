import { describe, it, expect } from 'vitest'

describe('subject', () => {
  it('does the thing', () => {
    expect(true).toBe(true)
  })
})
