import '@testing-library/jest-dom/vitest'
import { configure } from '@testing-library/react'
import { setMarkdownWorkerFactory } from '@core/components/markdown/runner'
import { InlineMarkdownWorker } from './inlineMarkdownWorker'
import { setListingWorkerFactory } from '@core/api/listingParser'
import { InlineListingWorker } from './inlineListingWorker'
import { setDiffWorkerFactory } from '@workspace/my-skills/diffRows'
import { InlineDiffWorker } from './inlineDiffWorker'
import { setColourWorkerFactory } from '@core/components/lazy/editorColours'
import { InlineColourWorker } from './inlineColourWorker'
import { FetchXhr } from './fetchXhr'

// A loaded CI machine can take longer than the one-second default to settle a render.
configure({ asyncUtilTimeout: 15000 })

setMarkdownWorkerFactory(() => new InlineMarkdownWorker())
setListingWorkerFactory(() => new InlineListingWorker())
setDiffWorkerFactory(() => new InlineDiffWorker())
setColourWorkerFactory(() => new InlineColourWorker())

// jsdom lays nothing out, so nothing is ever resized.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
}

// Uploads go over XMLHttpRequest; through this stand-in the tests' fake fetch answers them.
globalThis.XMLHttpRequest = FetchXhr as unknown as typeof XMLHttpRequest
