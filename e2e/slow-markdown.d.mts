export const SLOW_MARKDOWN: [string, string][]
export const NORMAL_SKILL: string
