import { useState } from 'react'
import { cn } from '../lib/utils'
import { getToolIconBase } from '../api/buildSettings'

interface ToolLook {
  site: string
  label: string
  color: string
}

// Each tool's own icon, unless the build points every icon at one host.
const TOOL_LOOKS: Record<string, ToolLook> = {
  claude: { site: 'https://claude.ai/favicon.ico', label: 'CC', color: '#D97706' },
  codex: { site: 'https://openai.com/favicon.ico', label: 'CX', color: '#10A37F' },
  cursor: { site: 'https://cursor.com/favicon.ico', label: 'CU', color: '#000000' },
  cline: { site: 'https://cline.bot/favicon.ico', label: 'CL', color: '#6366F1' },
  copilot: { site: 'https://github.com/favicon.ico', label: 'CP', color: '#000000' },
  windsurf: { site: 'https://windsurf.com/favicon.ico', label: 'WS', color: '#09B6A2' },
  aider: { site: 'https://aider.chat/favicon.ico', label: 'AI', color: '#4F46E5' },
  roocode: { site: 'https://roocode.com/favicon.ico', label: 'RC', color: '#EC4899' },
  augment: { site: 'https://augmentcode.com/favicon.ico', label: 'AU', color: '#8B5CF6' },
  continue: { site: 'https://continue.dev/favicon.ico', label: 'CO', color: '#F59E0B' },
  gemini: { site: 'https://gemini.google.com/favicon.ico', label: 'GE', color: '#4285F4' },
  opencode: { site: 'https://opencode.ai/favicon.ico', label: 'OC', color: '#3B82F6' },
  kiro: { site: 'https://kiro.dev/favicon.ico', label: 'KI', color: '#FF6B00' },
  kilocode: { site: 'https://kilocode.ai/favicon.ico', label: 'KC', color: '#EF4444' },
  zencoder: { site: 'https://zencoder.ai/favicon.ico', label: 'ZC', color: '#14B8A6' },
  zed: { site: 'https://zed.dev/favicon.ico', label: 'ZD', color: '#000000' },
  vscode: { site: 'https://code.visualstudio.com/favicon.ico', label: 'VS', color: '#007ACC' },
  trae: { site: 'https://trae.ai/favicon.ico', label: 'TR', color: '#7C3AED' },
}

export function toolIconUrl(toolId: string): string | null {
  if (!TOOL_LOOKS[toolId]) return null
  const base = getToolIconBase()
  return base ? `${base}/${toolId}.png` : TOOL_LOOKS[toolId].site
}

export interface ToolIconProps {
  toolId: string
  size?: number
  className?: string
}

export function ToolIcon({ toolId, size = 24, className = '' }: ToolIconProps) {
  // Once an image has failed, this icon stays a letter square.
  const [failed, setFailed] = useState(false)
  const look = TOOL_LOOKS[toolId]
  const url = toolIconUrl(toolId)
  if (url && !failed) {
    return (
      <img
        src={url}
        alt={toolId}
        width={size}
        height={size}
        style={{ width: size, height: size, borderRadius: 4, objectFit: 'contain' }}
        className={className}
        onError={() => setFailed(true)}
      />
    )
  }
  return (
    <div
      role="img"
      aria-label={toolId}
      className={cn('flex shrink-0 items-center justify-center font-bold text-white', className)}
      style={{ width: size, height: size, borderRadius: 4, backgroundColor: look?.color ?? '#6B7280', fontSize: size * 0.4 }}
    >
      {look?.label ?? toolId.slice(0, 2).toUpperCase()}
    </div>
  )
}
