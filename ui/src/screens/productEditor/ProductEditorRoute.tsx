import { currencyOfCompany } from '../../app/currencyOfCompany';
import { useApp } from '../../app/appContext';
import { useLanguage } from '../../i18n/useLanguage';
import { ProductEditorDialog } from './ProductEditorDialog';
import { PageHeading } from '../common/PageHeading';

/**
 * The "new product" destination of the shell: the products heading with the
 * product editor open on a new product. Closing or saving returns to the
 * products list.
 */
export function ProductEditorRoute({ onDone }: { onDone: () => void }) {
  const { bootstrap } = useApp();
  const { t } = useLanguage();
  const companyId = bootstrap?.activeCompanyId ?? '';
  const currencyCode = currencyOfCompany(bootstrap, companyId);
  return (
    <section className="page" data-route="product-new">
      <PageHeading title={t('products.title')} subtitle={t('products.subtitle')} />
      {companyId !== '' && (
        <ProductEditorDialog key={companyId} companyId={companyId} itemId={null} currencyCode={currencyCode} onClose={onDone} onSaved={onDone} />
      )}
    </section>
  );
}
