// Theme colours are CSS variables holding hex values; opacity modifiers (bg-secondary/50) mix with transparent.
const themeColor = (name) => ({ opacityValue }) =>
  opacityValue === undefined || opacityValue === '1'
    ? `var(--${name})`
    : `color-mix(in srgb, var(--${name}) calc(${opacityValue} * 100%), transparent)`

/** @type {import('tailwindcss').Config} */
export default {
  darkMode: 'class',
  content: ['./index.html', './main.tsx', './core/**/*.{ts,tsx}', './browse/**/*.{ts,tsx}', './workspace/**/*.{ts,tsx}'],
  theme: {
    extend: {
      colors: {
        background: themeColor('background'),
        foreground: themeColor('foreground'),
        border: themeColor('border'),
        'border-light': themeColor('border-light'),
        muted: themeColor('muted'),
        'muted-foreground': themeColor('muted-foreground'),
        primary: themeColor('primary'),
        secondary: themeColor('secondary'),
        'cat-dev': '#000080',
        'cat-design': '#ff0080',
        'cat-writing': '#008080',
        'cat-data': '#008000',
        'cat-auto': '#800080',
        'cat-doc': '#808000',
        'cat-meta': '#404040',
      },
      // Square corners everywhere except xl, full and explicit pixel radii.
      borderRadius: {
        none: '0',
        sm: '0',
        DEFAULT: '0',
        md: '0',
        lg: '0',
        xl: '0.75rem',
        full: '9999px',
      },
      fontFamily: {
        sans: ['Inter', 'system-ui', '-apple-system', 'sans-serif'],
        mono: ['IBM Plex Mono', 'monospace'],
      },
      boxShadow: {
        minimal: 'var(--shadow-minimal)',
        middle: 'var(--shadow-middle)',
      },
    },
  },
  plugins: [],
}
