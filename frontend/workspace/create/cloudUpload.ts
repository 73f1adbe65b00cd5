// Uploads a package as a new skill: create it, store large and binary files through signed
// addresses, register the file list as the first version, publish unless private.
import {
  createUserSkill,
  getUploadUrl,
  publishSkill,
  putSignedUpload,
  uploadSkillFiles,
  type CreateUserSkillFields,
  type SkillVisibility,
} from '@core/api/contentApi'
import { failedAction } from '@core/api/requestFailure'
import { INLINE_TEXT_LIMIT, contentTypeForPath, fileKindForPath, type PackageFile, type SkillFileUpload } from './createHelpers'

export interface CloudForm {
  name: string
  description: string
  descriptionZh: string
  categoryId: string
  tagsInput: string
  visibilityId: SkillVisibility
}

export function createSkillBody(form: CloudForm): CreateUserSkillFields {
  const name = form.name.trim()
  const body: CreateUserSkillFields = {
    name,
    description: form.description.trim() || name,
    category: form.categoryId,
    tags: form.tagsInput
      .split(',')
      .map((tag) => tag.trim())
      .filter(Boolean),
    visibility: form.visibilityId,
  }
  const zh = form.descriptionZh.trim()
  if (zh) body.description_zh = zh
  return body
}

export interface UploadTexts {
  initialUpload: string
  initialRelease: string
  uploadFailed: string
}

/** Runs the upload in order, one request at a time; throws the first failure. */
export async function uploadPackage(
  accessToken: string,
  form: CloudForm,
  files: PackageFile[],
  texts: UploadTexts,
): Promise<{ skillId: string; version: number }> {
  const skill = await createUserSkill(accessToken, createSkillBody(form))
  const skillId = String(skill.id)
  const list: SkillFileUpload[] = []
  for (const file of files) {
    const kind = fileKindForPath(file.path)
    const contentType = contentTypeForPath(file.path)
    if (!file.isBinary && file.text !== undefined && file.size < INLINE_TEXT_LIMIT) {
      list.push({ filepath: file.path, content: file.text, kind, contentType, size: file.size })
      continue
    }
    const { uploadUrl, storagePath } = await getUploadUrl(accessToken, skillId, { filepath: file.path, contentType, size: file.size, kind })
    try {
      await putSignedUpload(uploadUrl, file.data as BodyInit, contentType)
    } catch (e) {
      const failure = failedAction(texts.uploadFailed, e)
      // A refusal by the storage reads as the upload's failure; no reply, or none in time, adds why.
      throw failure === e ? new Error(texts.uploadFailed) : failure
    }
    list.push({ filepath: file.path, storagePath, kind, contentType, size: file.size })
  }
  const { version } = await uploadSkillFiles(accessToken, skillId, { files: list, changeSummary: texts.initialUpload })
  if (form.visibilityId !== 'private') {
    await publishSkill(accessToken, skillId, { version, changeSummary: texts.initialRelease })
  }
  return { skillId, version }
}
