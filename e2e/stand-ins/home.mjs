// A throw-away home for tests of the coding agent: the stand-in programs on the PATH of
// the app and of the user's login shell.
import fs from 'node:fs'
import path from 'node:path'
import { makeHome } from '../harness.mjs'

const standIns = import.meta.dirname

// The agent stand-in is left out with withAgent false; the stand-in npm then "installs" it.
export function agentHome({ withAgent = true } = {}) {
  const home = makeHome()
  const bin = path.join(home, 'standin-bin')
  fs.mkdirSync(bin)
  if (withAgent) fs.copyFileSync(path.join(standIns, 'claude'), path.join(bin, 'claude'))
  fs.copyFileSync(path.join(standIns, 'npm'), path.join(bin, 'npm'))
  for (const f of fs.readdirSync(bin)) fs.chmodSync(path.join(bin, f), 0o755)
  fs.writeFileSync(path.join(home, '.profile'), `export PATH="${bin}:$PATH"\n`)
  const env = {
    PATH: `${bin}:${process.env.PATH}`,
    SHELL: '/bin/bash',
    STANDIN_AGENT_LOG: path.join(home, 'agent.log'),
    STANDIN_AGENT_SRC: path.join(standIns, 'claude'),
    LANG: 'en_US.UTF-8',
    LANGUAGE: 'en',
  }
  return { home, bin, env }
}

