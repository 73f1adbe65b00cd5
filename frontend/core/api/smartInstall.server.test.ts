// @vitest-environment node
// Smart installs of the sample GitHub skills of dev/fake-server.
import { useFakeServer } from '../../test/fakeServer'

vi.mock('../commands', () => ({ backendCommands: { installSkillFiles: vi.fn(async () => []) } }))
vi.mock('../bridge', () => ({ hostBridge: {} }))

import { backendCommands } from '../commands'
import { smartInstallSkill } from './smartInstall'

useFakeServer()

it('installs every text file of a sample skill and names the binary one', async () => {
  const skill = { name: 'PDF Tools', slug: 'pdf-tools', repo_url: 'https://github.com/vantorel-samples/skills', skill_path: 'skills/pdf-tools' }
  await expect(smartInstallSkill(skill, ['claude', 'cursor'])).resolves.toEqual({ skippedBinaryFiles: ['assets/logo.png'] })
  const [files, folder, tools] = vi.mocked(backendCommands.installSkillFiles).mock.calls[0]
  expect(files.map((f) => f.path)).toEqual(['SKILL.md', 'reference/forms.md', 'scripts/extract.py'])
  expect([folder, tools]).toEqual(['pdf-tools', ['claude', 'cursor']])
})

it('refuses a sample skill whose sub-folder sits behind the rate limit', async () => {
  const skill = { name: 'Data Kit', slug: 'data-kit', repo_url: 'https://github.com/vantorel-samples/skills#skills~data-kit' }
  await expect(smartInstallSkill(skill, ['claude'])).rejects.toThrow('GitHub fetch incomplete: could not fetch rate-limited/')
})

it('stops at a folder whose listing names itself, without installing', async () => {
  vi.mocked(backendCommands.installSkillFiles).mockClear()
  const skill = { name: 'Loop', slug: 'loop', repo_url: 'https://github.com/vantorel-samples/skills', skill_path: 'skills/names-itself' }
  await expect(smartInstallSkill(skill, ['claude'])).rejects.toThrow('GitHub folder listing repeats itself at "skills/names-itself"')
  expect(backendCommands.installSkillFiles).not.toHaveBeenCalled()
})

it.each([
  ['a listing that never ends', 'endless-listing', 1000, 60_000, 'GitHub folder is larger than 20 MB'],
  ['a download that stops halfway', 'stalled-download', 1000, 60_000, 'GitHub sent nothing for 1 s'],
  ['a download that sends a byte every two seconds', 'dripping-download', 5000, 3000, 'GitHub did not send the skill within 3 s'],
])('gives up on %s, without installing', async (_name, folder, stallMs, deadlineMs, message) => {
  vi.stubEnv('VITE_GITHUB_STALL_MS', String(stallMs))
  vi.stubEnv('VITE_GITHUB_DEADLINE_MS', String(deadlineMs))
  vi.mocked(backendCommands.installSkillFiles).mockClear()
  const skill = { name: 'Bad', slug: 'bad', repo_url: `https://github.com/vantorel-samples/skills#skills~${folder}` }
  await expect(smartInstallSkill(skill, ['claude'])).rejects.toThrow(message)
  expect(backendCommands.installSkillFiles).not.toHaveBeenCalled()
})
