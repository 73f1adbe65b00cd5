// Prism with every grammar is large, so FilePreview loads this module on demand.
import type { CSSProperties } from 'react'
import { Prism as SyntaxHighlighter } from 'react-syntax-highlighter'
import { oneDark } from 'react-syntax-highlighter/dist/esm/styles/prism'

export interface CodeHighlightProps {
  code: string
  language: string
  lineNumbers?: boolean
  customStyle?: CSSProperties
}

const LINE_NUMBER_STYLE: CSSProperties = {
  minWidth: '2.5em',
  paddingRight: '1em',
  color: '#636d83',
  userSelect: 'none',
}

export default function CodeHighlight({ code, language, lineNumbers = false, customStyle }: CodeHighlightProps) {
  return (
    <SyntaxHighlighter
      language={language}
      style={oneDark}
      PreTag="div"
      showLineNumbers={lineNumbers}
      lineNumberStyle={LINE_NUMBER_STYLE}
      customStyle={{ margin: 0, borderRadius: '0.375rem', fontSize: '0.75rem', ...customStyle }}
    >
      {code}
    </SyntaxHighlighter>
  )
}
