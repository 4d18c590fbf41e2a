// The Simplified Chinese dictionary, loaded when the page is shown in it.
import { dictionary } from '../catalog';
import { PRODUCT_SYNC_MESSAGES, PRODUCT_SYNC_V2_MESSAGES } from '../messages/productSync';
import { ZH_ABOUT_MESSAGES, ZH_COMPANION_MESSAGES, ZH_MESSAGES, ZH_PDF_MESSAGES, ZH_RECORDS_MESSAGES } from '../messages/zh-CN';

export const ZH_CN_DICTIONARY = dictionary({
  ...PRODUCT_SYNC_MESSAGES['zh-CN'],
  ...PRODUCT_SYNC_V2_MESSAGES['zh-CN'],
  ...ZH_PDF_MESSAGES,
  ...ZH_RECORDS_MESSAGES,
  ...ZH_COMPANION_MESSAGES,
  ...ZH_ABOUT_MESSAGES,
  ...ZH_MESSAGES,
});
