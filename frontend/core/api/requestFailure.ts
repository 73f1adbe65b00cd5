// A request that got no reply (the connection failed, or a bound ran out) fails with the words
// of the action it ended, the reason after them: never a bare platform error named by its class.

/** Such a failure as "<words>: <reason>"; any other failure (a refusal, a reply that cannot be read) as it is. */
export function failedAction(words: string, e: unknown): unknown {
  if (!(e instanceof TypeError || e instanceof DOMException)) return e
  return new Error(e.message ? `${words}: ${e.message}` : words, { cause: e })
}
