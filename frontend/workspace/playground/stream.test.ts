import { describe, expect, test } from 'vitest'
import {
  answerLine,
  answersFor,
  applyStreamLine,
  emptyTranscript,
  eventLine,
  LineSplitter,
  textForm,
  toolCallPreview,
  type StreamClock,
  type TranscriptState,
} from './stream'
import { buildAgentArgs, buildSkillSystemPrompt, projectRootFromSkillPath, tempSkillName } from './agentCommand'

function clock(): StreamClock {
  let n = 0
  return { now: () => 1000, newId: () => `id${++n}` }
}

// Feeds chunks through the splitter and the reducer as the session does, ending with the flush at exit.
function run(chunks: string[], start: TranscriptState = emptyTranscript) {
  const c = clock()
  const splitter = new LineSplitter()
  let state = start
  const effects: unknown[] = []
  const feed = (line: string) => {
    const ev = eventLine(line)
    if (!ev) return
    const r = applyStreamLine(state, ev, c)
    state = r.state
    effects.push(...r.effects)
  }
  for (const chunk of chunks) splitter.push(chunk).forEach(feed)
  feed(splitter.flush())
  return { state, effects }
}

const line = (o: unknown) => JSON.stringify(o) + '\n'
const text = (t: string) => line({ type: 'assistant', message: { content: [{ type: 'text', text: t }] } })
const tool = (id: string | undefined, name: string, input: unknown) =>
  line({ type: 'assistant', message: { content: [{ type: 'tool_use', ...(id ? { id } : {}), name, input }] } })
const toolResult = (id: string, content: unknown) => line({ type: 'user', message: { content: [{ type: 'tool_result', tool_use_id: id, content }] } })

describe('line splitting', () => {
  test('a split event is handled once its line break arrives; CRLF, noise and a trailing line', () => {
    const init = line({ type: 'system', subtype: 'init', model: 'claude-x' })
    const { state, effects } = run([
      'Welcome to bash\r\n',
      init.slice(0, 10),
      init.slice(10).replace('\n', '\r\n'),
      'Error: plain text failure\n',
      '{not json}\n',
      text('Hello'),
      text(' world').slice(0, -1), // no line break: handled at exit
    ])
    expect(state.model).toBe('claude-x')
    expect(state.messages).toEqual([{ id: 'id1', type: 'assistant_message', content: 'Hello world', isStreaming: true }])
    expect(effects).toEqual([{ kind: 'unhandled', line: '{not json}' }])
  })

  test('a chunk without a line break yields nothing until one arrives', () => {
    const s = new LineSplitter()
    expect(s.push('{"a"')).toEqual([])
    expect(s.push(':1}\n{"b"')).toEqual(['{"a":1}'])
    expect(s.flush()).toBe('{"b"')
    expect(s.flush()).toBe('')
  })
})

describe('transcript', () => {
  test('text across turns gathers in one reply above the tool calls, which complete by id', () => {
    const long = 'x'.repeat(1000)
    const { state } = run([
      text('A'),
      tool('t1', 'Bash', { command: 'ls' }),
      tool('t2', 'Read', { file_path: '/p/a.md' }),
      toolResult('t1', long),
      toolResult('t2', [{ type: 'text', text: 'list' }]),
      toolResult('unknown', 'x'),
      text('B'),
      line({ type: 'result', is_error: false, result: 'done' }),
    ])
    const [reply, bash, read] = state.messages
    expect(state.messages).toHaveLength(3)
    expect(reply).toMatchObject({ type: 'assistant_message', content: 'AB', isStreaming: false })
    expect(bash).toMatchObject({ name: 'Bash', preview: 'ls', status: 'completed', result: 'x'.repeat(500) })
    expect(read).toMatchObject({ toolUseId: 't2', status: 'completed', result: 'Completed', details: '{\n  "file_path": "/p/a.md"\n}' })
    expect(state.currentReplyId).toBeNull()
    expect(state.artifacts).toEqual([{ path: '/p/a.md', toolName: 'Read', lastUpdated: 1000 }])
  })

  test('artifacts: one per path, the last tool wins in place; only file tools with a text path', () => {
    const { state } = run([
      tool('1', 'Read', { file_path: '/a' }),
      tool('2', 'Write', { path: '/b' }),
      tool('3', 'Edit', { filePath: '/a' }),
      tool('4', 'Read', { file_path: '  ' }),
      tool('5', 'Bash', { file_path: '/c' }),
      tool('6', 'Write', { file_path: 7 }),
    ])
    expect(state.artifacts.map((a) => [a.path, a.toolName])).toEqual([
      ['/a', 'Edit'],
      ['/b', 'Write'],
    ])
    expect(state.messages[0]).toMatchObject({ toolUseId: '1' })
    expect(run([tool(undefined, 'Grep', { pattern: 'x' })]).state.messages[0]).toMatchObject({ toolUseId: 'tool-1000', preview: 'x' })
  })

  test('questions: an empty list does nothing, a second call replaces the first, neither makes an entry', () => {
    const q = (id: string, header: string) => ({ question: 'Which?', header, options: [{ label: 'A' }, { label: 'B', description: 'b' }] })
    const { state } = run([
      tool('q0', 'AskUserQuestion', { questions: [] }),
      tool('q1', 'AskUserQuestion', { questions: [q('q1', 'First')] }),
      tool('q2', 'AskUserQuestion', { questions: [q('q2', 'Second'), { ...q('q2', 'Third'), multiSelect: true }] }),
    ])
    expect(state.messages).toEqual([])
    expect(state.pendingQuestion).toEqual({
      id: 'q-1000',
      toolUseId: 'q2',
      questions: [
        { question: 'Which?', header: 'Second', options: [{ label: 'A' }, { label: 'B', description: 'b' }], multiSelect: false },
        { question: 'Which?', header: 'Third', options: [{ label: 'A' }, { label: 'B', description: 'b' }], multiSelect: true },
      ],
    })
  })

  test.each([
    ['insufficient_balance: Minimum Required: $5', [{ kind: 'insufficientBalance', minimum: '5' }], 0],
    ['insufficient_balance', [{ kind: 'insufficientBalance', minimum: '0.01' }], 0],
    ['API error: overloaded', [], 1],
  ])('an error result %j', (result, effects, replies) => {
    const r = run([text('partial'), line({ type: 'result', is_error: true, result })])
    expect(r.effects).toEqual(effects)
    expect(r.state.messages.length - 1).toBe(replies)
    expect(r.state.messages.every((m) => m.type !== 'assistant_message' || !m.isStreaming)).toBe(true)
    if (replies) expect(r.state.messages[1]).toMatchObject({ content: result, isStreaming: false })
  })

  test('many events: the transcript holds one reply, not one entry per piece', () => {
    const { state } = run(Array.from({ length: 3000 }, (_, i) => text(String(i % 10))))
    expect(state.messages).toHaveLength(1)
    expect((state.messages[0] as { content: string }).content).toHaveLength(3000)
  })
})

describe('previews', () => {
  test.each([
    ['Read', { file_path: '/x/y' }, '/x/y'],
    ['Bash', { command: 'a'.repeat(200) }, 'a'.repeat(80)],
    ['Bash', {}, ''],
    ['Glob', { pattern: '**/*.ts' }, '**/*.ts'],
    ['Skill', { skill: 'pdf' }, '/pdf'],
    ['WebFetch', { url: 'https://example.com/' + 'p'.repeat(50), prompt: 'sum', extra: 1 }, `url: ${('https://example.com/' + 'p'.repeat(50)).slice(0, 40)}, prompt: sum`],
    ['Other', { list: [{}, {}], n: null }, 'list: [object Object],[object Object], n: null'],
  ])('%s %j', (name, input, preview) => {
    expect(toolCallPreview(name, input as Record<string, unknown>)).toBe(preview)
  })

  test('text forms', () => {
    expect([textForm(1.5), textForm(true), textForm(null), textForm([1, 'a', [2, 3]]), textForm({})]).toEqual(['1.5', 'true', 'null', '1,a,2,3', '[object Object]'])
  })
})

describe('answers', () => {
  test('headers map to the chosen labels in question order; the echo has a line each', () => {
    const questions = [
      { question: 'q', header: 'Size', options: [], multiSelect: false },
      { question: 'q', header: 'Color', options: [], multiSelect: true },
      { question: 'q', header: '1', options: [], multiSelect: false },
    ]
    const { answers, echo } = answersFor(questions, { 0: ['Large'], 1: ['Red', 'Blue'] })
    expect(echo).toBe('Size: Large\nColor: Red, Blue\n1: ')
    expect(answerLine('tu1', answers)).toBe('{"type":"user_input","tool_use_id":"tu1","answers":{"Size":"Large","Color":"Red, Blue","1":""}}\n')
  })
})

describe('agent command', () => {
  test('the argument vector: values unchanged, the task after "--"', () => {
    expect(buildAgentArgs({ permissionMode: 'acceptEdits', prompt: null, task: "fix it's bug" })).toEqual([
      'claude', '--print', '--output-format', 'stream-json', '--verbose', '--permission-mode', 'acceptEdits', '--', "fix it's bug",
    ])
    expect(buildAgentArgs({ permissionMode: 'default', prompt: 'P\n"$x"', task: '--help' })).toEqual([
      'claude', '--print', '--output-format', 'stream-json', '--verbose', '--permission-mode', 'default', '--system-prompt', 'P\n"$x"', '--', '--help',
    ])
  })

  test('system prompt of non-blank skills only', () => {
    const skill = (name: string, content: string) => ({ id: name, name, slug: name, content })
    expect(buildSkillSystemPrompt([skill('a', 'A'), skill('  ', 'x'), skill('b', '  '), skill('c', 'C')])).toBe('# Skill: a\n\nA\n\n---\n\n# Skill: c\n\nC')
    expect(buildSkillSystemPrompt([skill('b', ' ')])).toBeNull()
  })

  test.each([
    ['/home/u/proj/.claude/skills/pdf', '/home/u/proj'],
    ['/home/u/proj/.claude', '/home/u/proj'],
    ['/home/u/proj/.claude/agents/x', '/home/u/proj'],
    ['/home/u/proj/.cursor/skills/x', ''],
    ['C:\\p\\.claude\\skills\\x', ''],
    [undefined, ''],
  ])('project root of %s', (path, root) => {
    expect(projectRootFromSkillPath(path)).toBe(root)
  })

  test('temporary skill names', () => {
    expect(tempSkillName({ id: '', name: 'PDF', slug: 'pdf', content: '' }, 42)).toBe('vantorel-pdf-42')
    expect(tempSkillName({ id: '', name: 'My  Skill', slug: '', content: '' }, 42)).toBe('vantorel-my-skill-42')
  })
})
