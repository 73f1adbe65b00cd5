// A file shown as code crosses from the preview worker to the page as parts of HTML, which the
// page puts in a few per frame.

/**
 * Part of a file's lines as HTML: spans with token classes around escaped text, one block per
 * line. `rest` goes on inside the last line of the part before (a long line, cut between two of
 * its pieces), `html` after it; `lines` counts the lines the part ends.
 */
export interface CodePart {
  rest?: string
  html: string
  lines: number
}

/** Puts a part of a file's lines at the end of `code` (on the page). */
export function appendCodePart(code: HTMLElement, part: CodePart) {
  // The worker escaped the text and wrote only its own spans around it.
  if (part.rest) code.lastElementChild?.insertAdjacentHTML('beforeend', part.rest)
  code.insertAdjacentHTML('beforeend', part.html)
}
