import { useEffect, useState } from 'react';
import { productSyncMessageKey } from '../../api/productWorkspace';
import type { MessageKey } from '../../i18n/catalog';
import { useLanguage } from '../../i18n/useLanguage';
import { formatCurrency } from '../../lib/format';
import { listPriceOffers, type PriceOffer } from './productEditorCommands';
import './productEditor.css';
import { ModalDialog } from '../common/ModalDialog';

export interface ProductPriceDialogProps {
  companyId: string;
  itemId: string;
  /** The document's currency and issue date: the offers are those in force for it. */
  currencyCode: string;
  issueDate: string;
  onClose: () => void;
  onSelect: (offer: PriceOffer) => void;
}

type Answer = { inputs: string; offers: PriceOffer[] } | { inputs: string; failure: MessageKey };

/** The second line of an offer: SKU, list and unit, leaving out empty ones. */
function offerDetails(offer: PriceOffer): string {
  return [offer.sku, offer.list, offer.unit].filter((part) => part !== '').join(' · ');
}

/** The heading of an offer: the name, and the variant when it differs. */
function offerHeading(offer: PriceOffer): string {
  return offer.variant === offer.name ? offer.name : `${offer.name} · ${offer.variant}`;
}

/**
 * The price choice for a document line: the prices of the chosen item's
 * product in force for the document's currency and issue date, one card per
 * offer; "Use this price" hands the offer to the line.
 */
export function ProductPriceDialog({ companyId, itemId, currencyCode, issueDate, onClose, onSelect }: ProductPriceDialogProps) {
  const { t, intlLocale, locale } = useLanguage();
  const inputs = JSON.stringify([companyId, itemId, currencyCode, issueDate, locale]);
  const [answer, setAnswer] = useState<Answer | null>(null);

  useEffect(() => {
    let current = true;
    listPriceOffers(companyId, itemId, currencyCode, issueDate).then(
      (offers) => current && setAnswer({ inputs, offers }),
      (failure: unknown) => current && setAnswer({ inputs, failure: productSyncMessageKey(failure) }),
    );
    return () => {
      current = false;
    };
  }, [companyId, itemId, currencyCode, issueDate, inputs]);

  const shown = answer !== null && answer.inputs === inputs ? answer : null;
  return (
    <ModalDialog
      className="price-chooser"
      backdropClassName="dialog-backdrop--nested"
      title={t('productStandard.choosePrice')}
      busy={shown === null}
      closeLabel={t('common.cancel')}
      onClose={onClose}
    >
      <div className="price-chooser__body">
        {shown === null ? (
          <p>{t('products.loading')}</p>
        ) : 'failure' in shown ? (
          <p className="field-error" role="alert">
            {t(shown.failure)}
          </p>
        ) : shown.offers.length === 0 ? (
          <p>{t('productStandard.noPrices')}</p>
        ) : (
          <ul className="price-chooser__list">
            {shown.offers.map((offer) => (
              <li key={`${offer.itemId}|${offer.currencyCode}|${offer.list}`} className="price-chooser__card">
                <div>
                  <h3>{offerHeading(offer)}</h3>
                  <p>{offerDetails(offer)}</p>
                </div>
                <div className="price-chooser__amount">
                  {offer.amountMinorUnits === null ? (
                    <>
                      <span>{t('productV2.manualPrice')}</span>
                      <p>{t('productV2.manualPriceHint')}</p>
                    </>
                  ) : (
                    formatCurrency({ minorUnits: offer.amountMinorUnits, currencyCode: offer.currencyCode }, intlLocale)
                  )}
                </div>
                <button type="button" className="button button--primary" onClick={() => onSelect(offer)}>
                  {t('productStandard.usePrice')}
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </ModalDialog>
  );
}
