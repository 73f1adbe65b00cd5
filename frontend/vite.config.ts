import { defineConfig } from 'vitest/config'
import react from '@vitejs/plugin-react'
import path from 'node:path'

export default defineConfig({
  plugins: [react()],
  resolve: {
    alias: {
      '@core': path.resolve(__dirname, 'core'),
      '@browse': path.resolve(__dirname, 'browse'),
      '@workspace': path.resolve(__dirname, 'workspace'),
    },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
  },
  // The Markdown previews' parse worker is a module worker with chunks of its own.
  worker: {
    format: 'es',
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./test/setup.ts'],
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**'],
    // Rendering a page and its dialogs in jsdom is slow on a small or busy machine.
    testTimeout: 30000,
  },
})
