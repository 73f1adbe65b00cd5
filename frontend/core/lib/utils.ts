import { clsx, type ClassValue } from 'clsx'
import { twMerge } from 'tailwind-merge'

// Later classes win over conflicting earlier ones, so a caller's className goes last.
export function cn(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs))
}
