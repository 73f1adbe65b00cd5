import { Construction } from 'lucide-react'
import { useTranslation } from 'react-i18next'

// An honest placeholder for a page that a later release brings.
export function ComingLater({ title }: { title: string }) {
  const { t } = useTranslation()
  return (
    <section className="flex h-full flex-col items-center justify-center gap-3 p-8 text-center" data-testid="coming-later">
      <Construction size={32} className="text-muted-foreground" />
      <h1 className="text-2xl uppercase">{title}</h1>
      <p className="swiss-label">{t('shell.comingLater')}</p>
      <p className="text-sm text-muted-foreground">{t('shell.comingLaterDesc')}</p>
    </section>
  )
}
