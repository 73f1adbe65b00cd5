// Records of the playground transcript and the skills handed to a session.

export interface UserMessageEntry {
  id: string
  type: 'user_message'
  content: string
}

export interface AssistantMessageEntry {
  id: string
  type: 'assistant_message'
  content: string
  isStreaming: boolean
}

export interface ToolCallEntry {
  id: string
  type: 'tool_call'
  toolUseId: string
  name: string
  preview: string
  details: string
  status: 'running' | 'completed'
  result?: string
}

export type PlaygroundMessage = UserMessageEntry | AssistantMessageEntry | ToolCallEntry

export interface PlaygroundArtifact {
  path: string
  toolName: string
  lastUpdated: number
}

export interface AgentQuestionOption {
  label: string
  description?: string
}

export interface AgentQuestion {
  question: string
  header: string
  options: AgentQuestionOption[]
  multiSelect: boolean
}

export interface PendingQuestion {
  id: string
  toolUseId: string
  questions: AgentQuestion[]
}

// Question position -> chosen option labels, in the order chosen.
export type QuestionSelection = Record<number, string[]>

export interface PlaygroundSkill {
  id: string
  name: string
  slug: string
  content: string
  path?: string
}

export type PermissionMode = 'default' | 'acceptEdits' | 'bypassPermissions'
export type SkillMode = 'native' | 'system'
