// The API-keys section belongs to the workspace views, which the core never
// imports; the entry module hands it in here.
import type { ComponentType } from 'react'
import type { TFunction } from 'i18next'

export type ApiKeysSectionComponent = ComponentType<{ t: TFunction }>

const Empty: ApiKeysSectionComponent = () => null
let apiKeysSection: ApiKeysSectionComponent = Empty

export function configureSettings(parts: { ApiKeysSection?: ApiKeysSectionComponent }): void {
  apiKeysSection = parts.ApiKeysSection ?? Empty
}

export function settingsApiKeysSection(): ApiKeysSectionComponent {
  return apiKeysSection
}
