// @vitest-environment node
// GitHub reads against the sample repositories of dev/fake-server.
import { useFakeServer } from '../../test/fakeServer'
import { fetchSkillFolderFromGitHub } from './github'

useFakeServer()

it.each([
  [
    'text and binary files',
    'https://github.com/vantorel-samples/skills',
    'skills/pdf-tools',
    { files: ['SKILL.md', 'reference/forms.md', 'scripts/extract.py'], skippedBinary: ['assets/logo.png'], failed: [] },
  ],
  ['a "master"-only repository', 'https://github.com/acme/legacy-skill.git', null, { files: ['SKILL.md', 'docs/usage.md'], skippedBinary: [], failed: [] }],
  [
    'a rate-limited sub-folder',
    'https://github.com/vantorel-samples/skills#skills~data-kit',
    null,
    { files: ['SKILL.md', 'scripts/clean.py'], skippedBinary: [], failed: ['rate-limited/'] },
  ],
  ['a missing folder', 'https://github.com/vantorel-samples/skills', 'skills/nope', { files: [], skippedBinary: [], failed: [] }],
])('%s', async (_name, url, skillPath, expected) => {
  const report = await fetchSkillFolderFromGitHub(url, skillPath)
  expect({ ...report, files: report.files.map((f) => f.path) }).toEqual(expected)
})

it('keeps text exactly as stored', async () => {
  const report = await fetchSkillFolderFromGitHub('https://github.com/vantorel-samples/skills', 'skills/pdf-tools')
  expect(report.files[0].content).toContain('Résumé fields keep their accents.')
})
