import type { Money } from '../api/types';
import { defineTexts, useTexts } from '../i18n/texts';
import { useLanguage } from '../i18n/useLanguage';
import { formatCurrency } from '../lib/format';

const TEXTS = defineTexts({
  en: { noBalance: 'No balance: the invoice is void' },
  'zh-CN': { noBalance: '无余额：该发票已作废' },
  'ms-MY': { noBalance: 'Tiada baki: invois ini dibatalkan' },
});

/**
 * An invoice's balance as the lists show it. A void invoice owes nothing,
 * whatever amount its record still carries: it shows a dash, read out as
 * having no balance.
 */
export function InvoiceBalance({ status, balance }: { status: string; balance: Money }) {
  const { intlLocale } = useLanguage();
  const own = useTexts(TEXTS);
  if (status === 'void') {
    return (
      <>
        <span aria-hidden="true">—</span>
        <span className="sr-only">{own('noBalance')}</span>
      </>
    );
  }
  return <>{formatCurrency(balance, intlLocale)}</>;
}
