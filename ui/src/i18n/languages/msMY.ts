// The Malay dictionary, loaded when the page is shown in it.
import { dictionary } from '../catalog';
import { PRODUCT_SYNC_MESSAGES, PRODUCT_SYNC_V2_MESSAGES } from '../messages/productSync';
import { MS_ABOUT_MESSAGES, MS_COMPANION_MESSAGES, MS_MESSAGES, MS_PDF_MESSAGES, MS_RECORDS_MESSAGES } from '../messages/ms-MY';

export const MS_MY_DICTIONARY = dictionary({
  ...PRODUCT_SYNC_MESSAGES['ms-MY'],
  ...PRODUCT_SYNC_V2_MESSAGES['ms-MY'],
  ...MS_PDF_MESSAGES,
  ...MS_RECORDS_MESSAGES,
  ...MS_COMPANION_MESSAGES,
  ...MS_ABOUT_MESSAGES,
  ...MS_MESSAGES,
});
