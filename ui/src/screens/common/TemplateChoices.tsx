import { LayoutTemplate } from 'lucide-react';
import { useLanguage } from '../../i18n/useLanguage';
import './template-choices.css';
import { startingDesignName, TEMPLATE_KIND_MESSAGE_KEYS, TEMPLATE_KINDS, type TemplateSelections } from './templateChoices';

export interface TemplateChoicesProps {
  selections: TemplateSelections;
  /** The text shown for a template that is not one of the starting designs. */
  otherTemplateLabel?: string;
}

/** The company's default template of each document kind, by name. */
export function TemplateChoices({ selections, otherTemplateLabel }: TemplateChoicesProps) {
  const { t } = useLanguage();
  return (
    <ul className="template-choices">
      {TEMPLATE_KINDS.map((kind) => {
        const document = t(TEMPLATE_KIND_MESSAGE_KEYS[kind]);
        const name = startingDesignName(kind, selections[kind]) ?? otherTemplateLabel ?? selections[kind];
        return (
          <li key={kind} className="template-choice" data-kind={kind}>
            <LayoutTemplate aria-hidden="true" />
            <span>
              <small>{t('onboarding.defaultDocumentTemplate', { document })}</small>
              <strong>{name}</strong>
            </span>
          </li>
        );
      })}
    </ul>
  );
}
