// The product import/export dialog's requests to the product workspace:
// export and template answer a file's text, preview reads a chosen file into
// products and refused rows, import stores the previewed products once per
// operation id.
import type { ProductFilePreview, ProductRowError } from '../../api/generated/contract';
import { productWorkspace, type ProductFileFormat, type WorkspaceAnswer, type WorkspaceProduct } from '../../api/productWorkspace';

/** The export's text, with the products it wrote and those it left out (without SKU). */
export type ExportedProductFile = WorkspaceAnswer<'export'>;
/** The template's text. */
export type ProductTemplateText = WorkspaceAnswer<'template'>;

export type RefusedRow = ProductRowError;
export type ProductPreview = ProductFilePreview;
/** The count imported; `replayed` when this operation id had already been imported: nothing was written again. */
export type ProductImportAnswer = WorkspaceAnswer<'import'>;

export const exportProducts = (companyId: string, format: ProductFileFormat): Promise<ExportedProductFile> =>
  productWorkspace(companyId, { action: 'export', format });

export const productTemplate = (companyId: string, format: ProductFileFormat): Promise<ProductTemplateText> =>
  productWorkspace(companyId, { action: 'template', format });

export const previewProducts = (companyId: string, format: ProductFileFormat, contents: string): Promise<ProductPreview> =>
  productWorkspace(companyId, { action: 'preview', format, contents });

export const importProducts = (
  companyId: string,
  products: WorkspaceProduct[],
  continueValid: boolean,
  operationId: string,
): Promise<ProductImportAnswer> => productWorkspace(companyId, { action: 'import', products, continueValid, operationId });
