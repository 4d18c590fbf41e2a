// The money and date helpers under the names the client's callers use; one
// implementation each, in lib/format and lib/currency.
export { currencyExponent as currencyMinorDigits } from '../lib/currency';
export {
  contactDisplayName as customerDisplayName,
  formatCurrency as formatMoneyAmount,
  formatDate as formatDisplayDate,
  minorUnitsToInput as formatMinorAsDecimal,
  parseMinorUnits as parseMoneyToMinor,
  toIsoDate,
} from '../lib/format';
