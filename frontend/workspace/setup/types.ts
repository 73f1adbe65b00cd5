// Records of the back end's coding-agent set-up commands.

export interface DependencyInfo {
  name: string
  installed: boolean
  version: string | null
  path: string | null
  required: boolean
}

export interface ConfigStatus {
  base_url: string | null
  api_key_set: boolean
  api_key_preview: string | null
}

export interface DependencyStatus {
  package_manager: DependencyInfo
  node: DependencyInfo
  npm: DependencyInfo
  claude_code: DependencyInfo
  config: ConfigStatus
  platform: string
  all_ready: boolean
}

export interface InstallStep {
  id: string
  name: string
  description: string
  command: string
  shell: string
  requires_sudo: boolean
  skip_reason: string | null
}

export interface ManualInstructions {
  title: string
  instructions: string[]
  docs_url: string | null
}

export interface ApiKeyValidation {
  valid: boolean
  error_code: string | null
  message: string | null
}
