/** @type {import('tailwindcss').Config} */
export default {
  darkMode: 'class',
  content: ['./index.html', './main.tsx', './core/**/*.{ts,tsx}', './browse/**/*.{ts,tsx}', './workspace/**/*.{ts,tsx}'],
  theme: { extend: {} },
  plugins: [],
}
