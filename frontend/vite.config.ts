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
    // A worker has no document: the parser's entity decoder takes its table-based build there.
    plugins: () => [
      {
        name: 'worker-entity-decoder',
        enforce: 'pre' as const,
        resolveId(id: string) {
          if (id === 'decode-named-character-reference') return path.resolve(__dirname, 'node_modules/decode-named-character-reference/index.js')
        },
      },
    ],
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./test/setup.ts'],
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**'],
    // The Markdown editor's modules import its styles, which only the bundler can load.
    server: { deps: { inline: ['@uiw/react-md-editor'] } },
    // Rendering a page and its dialogs in jsdom is slow on a small or busy machine.
    testTimeout: 30000,
  },
})
