// The agent's output as a transcript: line splitting and one pure step per event line.
import type {
  AgentQuestion,
  AgentQuestionOption,
  PendingQuestion,
  PlaygroundArtifact,
  PlaygroundMessage,
  QuestionSelection,
  ToolCallEntry,
} from './types'

export function newMessageId(now: number = Date.now()): string {
  return `${now}-${Math.random().toString(36).slice(2, 11)}`
}

// Collects output chunks and hands out each complete line once; the tail waits in the buffer.
export class LineSplitter {
  private buffer = ''

  push(chunk: string): string[] {
    const text = this.buffer + chunk
    const end = text.lastIndexOf('\n')
    if (end < 0) {
      this.buffer = text
      return []
    }
    this.buffer = text.slice(end + 1)
    return text.slice(0, end).split('\n')
  }

  // What is left without a line break; the buffer is emptied.
  flush(): string {
    const rest = this.buffer
    this.buffer = ''
    return rest
  }

  clear() {
    this.buffer = ''
  }
}

// A trimmed line worth parsing, or null for shell noise and blank lines.
export function eventLine(line: string): string | null {
  const trimmed = line.trim()
  return trimmed !== '' && trimmed.startsWith('{') ? trimmed : null
}

// A value as JavaScript's String() would write it.
export function textForm(value: unknown): string {
  if (typeof value === 'string') return value
  if (Array.isArray(value)) return value.map((v) => (v === null || v === undefined ? '' : textForm(v))).join(',')
  if (value !== null && typeof value === 'object') return '[object Object]'
  return JSON.stringify(value) ?? String(value)
}

export function toolCallPreview(name: string, input: Record<string, unknown>): string {
  switch (name) {
    case 'Read':
    case 'Write':
    case 'Edit':
      return typeof input.file_path === 'string' ? input.file_path : textForm(input.file_path ?? '')
    case 'Bash':
      return typeof input.command === 'string' ? input.command.slice(0, 80) : ''
    case 'Glob':
    case 'Grep':
      return typeof input.pattern === 'string' ? input.pattern : textForm(input.pattern ?? '')
    case 'Skill':
      return `/${textForm(input.skill ?? '')}`
    default:
      return Object.entries(input)
        .slice(0, 2)
        .map(([k, v]) => `${k}: ${textForm(v).slice(0, 40)}`)
        .join(', ')
  }
}

export interface TranscriptState {
  messages: PlaygroundMessage[]
  currentReplyId: string | null
  model: string | null
  pendingQuestion: PendingQuestion | null
  artifacts: PlaygroundArtifact[]
}

export const emptyTranscript: TranscriptState = {
  messages: [],
  currentReplyId: null,
  model: null,
  pendingQuestion: null,
  artifacts: [],
}

export type StreamEffect = { kind: 'insufficientBalance'; minimum: string } | { kind: 'unhandled'; line: string }

export interface StreamClock {
  now: () => number
  newId: () => string
}

export const realClock: StreamClock = { now: () => Date.now(), newId: () => newMessageId() }

function replyIndex(state: TranscriptState): number {
  if (!state.currentReplyId) return -1
  for (let i = state.messages.length - 1; i >= 0; i--) if (state.messages[i].id === state.currentReplyId) return i
  return -1
}

export function finishReply(state: TranscriptState): TranscriptState {
  const at = replyIndex(state)
  if (at < 0) return state.currentReplyId === null ? state : { ...state, currentReplyId: null }
  const messages = state.messages.slice()
  const reply = messages[at]
  if (reply.type === 'assistant_message') messages[at] = { ...reply, isStreaming: false }
  return { ...state, messages, currentReplyId: null }
}

export function appendMessage(state: TranscriptState, message: PlaygroundMessage): TranscriptState {
  return { ...state, messages: [...state.messages, message] }
}

export function trackArtifact(artifacts: PlaygroundArtifact[], path: string, toolName: string, now: number): PlaygroundArtifact[] {
  if (path.trim() === '') return artifacts
  const at = artifacts.findIndex((a) => a.path === path)
  if (at < 0) return [...artifacts, { path, toolName, lastUpdated: now }]
  const next = artifacts.slice()
  next[at] = { path, toolName, lastUpdated: now }
  return next
}

const isObject = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v)

function readQuestions(raw: unknown): AgentQuestion[] {
  if (!Array.isArray(raw)) return []
  return raw.filter(isObject).map((q) => ({
    question: typeof q.question === 'string' ? q.question : textForm(q.question ?? ''),
    header: typeof q.header === 'string' ? q.header : textForm(q.header ?? ''),
    options: Array.isArray(q.options)
      ? q.options.filter(isObject).map(
          (o): AgentQuestionOption => ({
            label: typeof o.label === 'string' ? o.label : textForm(o.label ?? ''),
            ...(typeof o.description === 'string' ? { description: o.description } : {}),
          }),
        )
      : [],
    multiSelect: q.multiSelect === true,
  }))
}

const FILE_TOOLS = new Set(['Read', 'Write', 'Edit'])

function fileOf(input: Record<string, unknown>): string | null {
  for (const key of ['file_path', 'path', 'filePath']) {
    const v = input[key]
    if (v !== undefined && v !== null) return typeof v === 'string' ? v : null
  }
  return null
}

// The minimum after "Minimum required:" in an error text, "0.01" when none is given.
export function balanceMinimum(text: string): string {
  return /minimum required:\s*\$([\d.]+)/i.exec(text)?.[1] ?? '0.01'
}

function handleAssistant(state: TranscriptState, content: unknown[], clock: StreamClock): TranscriptState {
  let next = state
  for (const block of content) {
    if (!isObject(block)) continue
    if (block.type === 'tool_use' && typeof block.name === 'string' && isObject(block.input)) {
      const { name, input } = block
      const file = fileOf(input)
      if (file !== null && FILE_TOOLS.has(name)) next = { ...next, artifacts: trackArtifact(next.artifacts, file, name, clock.now()) }
      if (name === 'AskUserQuestion') {
        const questions = readQuestions(input.questions)
        if (questions.length > 0) {
          next = {
            ...next,
            pendingQuestion: { id: `q-${clock.now()}`, toolUseId: typeof block.id === 'string' ? block.id : '', questions },
          }
        }
        continue
      }
      const entry: ToolCallEntry = {
        id: clock.newId(),
        type: 'tool_call',
        toolUseId: typeof block.id === 'string' ? block.id : `tool-${clock.now()}`,
        name,
        preview: toolCallPreview(name, input),
        details: JSON.stringify(input, null, 2),
        status: 'running',
      }
      next = appendMessage(next, entry)
    } else if (block.type === 'text' && typeof block.text === 'string' && block.text !== '') {
      const at = replyIndex(next)
      if (at >= 0) {
        const messages = next.messages.slice()
        const reply = messages[at]
        if (reply.type === 'assistant_message') messages[at] = { ...reply, content: reply.content + block.text }
        next = { ...next, messages }
      } else {
        const id = clock.newId()
        next = { ...appendMessage(next, { id, type: 'assistant_message', content: block.text, isStreaming: true }), currentReplyId: id }
      }
    }
  }
  return next
}

function handleToolResults(state: TranscriptState, content: unknown[]): TranscriptState {
  let messages: PlaygroundMessage[] | null = null
  for (const block of content) {
    if (!isObject(block) || block.type !== 'tool_result' || typeof block.tool_use_id !== 'string') continue
    const result = typeof block.content === 'string' ? block.content.slice(0, 500) : 'Completed'
    const list: PlaygroundMessage[] = messages ?? state.messages
    list.forEach((m, i) => {
      if (m.type === 'tool_call' && m.toolUseId === block.tool_use_id) {
        messages ??= state.messages.slice()
        messages[i] = { ...m, status: 'completed', result }
      }
    })
  }
  return messages ? { ...state, messages } : state
}

// One trimmed event line applied to the transcript.
export function applyStreamLine(
  state: TranscriptState,
  line: string,
  clock: StreamClock = realClock,
): { state: TranscriptState; effects: StreamEffect[] } {
  let event: unknown
  try {
    event = JSON.parse(line)
  } catch {
    return { state, effects: [{ kind: 'unhandled', line }] }
  }
  if (!isObject(event)) return { state, effects: [{ kind: 'unhandled', line }] }
  try {
    const message = isObject(event.message) ? event.message : null
    const content = message && Array.isArray(message.content) ? message.content : []
    switch (event.type) {
      case 'system':
        if (event.subtype === 'init' && typeof event.model === 'string') return { state: { ...state, model: event.model }, effects: [] }
        return { state, effects: [] }
      case 'assistant':
        return { state: handleAssistant(state, content, clock), effects: [] }
      case 'user':
        return { state: handleToolResults(state, content), effects: [] }
      case 'result': {
        const finished = finishReply(state)
        if (event.is_error === true && typeof event.result === 'string' && event.result !== '') {
          if (event.result.includes('insufficient_balance'))
            return { state: finished, effects: [{ kind: 'insufficientBalance', minimum: balanceMinimum(event.result) }] }
          return {
            state: appendMessage(finished, { id: clock.newId(), type: 'assistant_message', content: event.result, isStreaming: false }),
            effects: [],
          }
        }
        return { state: finished, effects: [] }
      }
      default:
        return { state, effects: [] }
    }
  } catch {
    return { state, effects: [{ kind: 'unhandled', line }] }
  }
}

// The answers (header -> chosen labels, in question order; a repeated header keeps its first
// place and takes the later value) and the echo shown as the user's message.
export function answersFor(questions: AgentQuestion[], selection: QuestionSelection): { answers: Map<string, string>; echo: string } {
  const answers = new Map<string, string>()
  questions.forEach((q, i) => answers.set(q.header, (selection[i] ?? []).join(', ')))
  const echo = [...answers].map(([header, value]) => `${header}: ${value}`).join('\n')
  return { answers, echo }
}

// Written by hand so that a header such as "1" keeps its place (object keys would reorder).
export function answerLine(toolUseId: string, answers: Map<string, string>): string {
  const members = [...answers].map(([k, v]) => `${JSON.stringify(k)}:${JSON.stringify(v)}`).join(',')
  return `{"type":"user_input","tool_use_id":${JSON.stringify(toolUseId)},"answers":{${members}}}\n`
}
