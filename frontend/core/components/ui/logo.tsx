import { cn } from '../../lib/utils'
import { useAppStore } from '../../store'

const HEIGHT = { sm: 'h-6', md: 'h-8', lg: 'h-10' } as const

export interface LogoProps {
  className?: string
  size?: keyof typeof HEIGHT
  onClick?: () => void
}

export function Logo({ className = '', size = 'md', onClick }: LogoProps) {
  const theme = useAppStore((s) => s.theme)
  const src = theme === 'light' ? '/black_icon/SVG.svg' : '/white_icon/SVG.svg'
  return (
    <img
      src={src}
      alt="Vantorel Logo"
      className={cn(HEIGHT[size], 'w-auto', onClick && 'cursor-pointer', className)}
      onClick={onClick}
    />
  )
}
