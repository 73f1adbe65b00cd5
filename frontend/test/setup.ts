import '@testing-library/jest-dom/vitest'
import { configure } from '@testing-library/react'

// A loaded CI machine can take longer than the one-second default to settle a render.
configure({ asyncUtilTimeout: 15000 })
