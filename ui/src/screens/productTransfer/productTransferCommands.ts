// The product import/export dialog's requests to the product workspace:
// export and template answer a file's text, preview reads a chosen file into
// products and refused rows, import stores the previewed products once per
// operation id.
import type { ProductFilePreview, ProductRowError } from '../../api/generated/contract';
import { productWorkspace, type ProductFileFormat, type WorkspaceAnswer, type WorkspaceProduct } from '../../api/productWorkspace';

/** A file's text: the export's (with the products it left out, without SKU) or the template's. */
export interface ProductFileText {
  contents: string;
  skipped?: number;
  count?: number;
}

export type RefusedRow = ProductRowError;
export type ProductPreview = ProductFilePreview;
/** The count imported; `replayed` when this operation id had already been imported: nothing was written again. */
export type ProductImportAnswer = WorkspaceAnswer<'import'>;

export const exportProducts = (companyId: string, format: ProductFileFormat): Promise<ProductFileText> =>
  productWorkspace(companyId, { action: 'export', format });

export const productTemplate = (companyId: string, format: ProductFileFormat): Promise<ProductFileText> =>
  productWorkspace(companyId, { action: 'template', format });

export const previewProducts = (companyId: string, format: ProductFileFormat, contents: string): Promise<ProductPreview> =>
  productWorkspace(companyId, { action: 'preview', format, contents });

export const importProducts = (
  companyId: string,
  products: WorkspaceProduct[],
  continueValid: boolean,
  operationId: string,
): Promise<ProductImportAnswer> => productWorkspace(companyId, { action: 'import', products, continueValid, operationId });
