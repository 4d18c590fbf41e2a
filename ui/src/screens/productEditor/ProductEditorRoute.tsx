import { currencyOfCompany } from '../../app/currencyOfCompany';
import { useApp } from '../../app/appContext';
import { useLanguage } from '../../i18n/useLanguage';
import { ProductEditorDialog } from './ProductEditorDialog';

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
      <header className="page-heading">
        <div>
          <h1>{t('products.title')}</h1>
          <p>{t('products.subtitle')}</p>
        </div>
      </header>
      {companyId !== '' && (
        <ProductEditorDialog key={companyId} companyId={companyId} itemId={null} currencyCode={currencyCode} onClose={onDone} onSaved={onDone} />
      )}
    </section>
  );
}
