// The product import/export dialog's requests to the product workspace:
// export and template answer a file's text, preview reads a chosen file into
// products and refused rows, import stores the previewed products once per
// operation id.
import { productWorkspace, type ProductFileFormat, type WorkspaceProduct } from '../../api/productWorkspace';

export interface ProductFileText {
  contents: string;
  /** Products left out of an export (without SKU); 0 for the template. */
  skipped?: number;
  count?: number;
}

export interface RefusedRow {
  row: number;
  messageKey: string;
}

export interface ProductPreview {
  products: WorkspaceProduct[];
  errors: RefusedRow[];
}

export interface ProductImportAnswer {
  count: number;
  /** True when this operation id had already been imported: nothing was written again. */
  replayed?: boolean;
}

export const exportProducts = (companyId: string, format: ProductFileFormat) =>
  productWorkspace<ProductFileText>(companyId, { action: 'export', format });

export const productTemplate = (companyId: string, format: ProductFileFormat) =>
  productWorkspace<ProductFileText>(companyId, { action: 'template', format });

export const previewProducts = (companyId: string, format: ProductFileFormat, contents: string) =>
  productWorkspace<ProductPreview>(companyId, { action: 'preview', format, contents });

export const importProducts = (companyId: string, products: WorkspaceProduct[], continueValid: boolean, operationId: string) =>
  productWorkspace<ProductImportAnswer>(companyId, { action: 'import', products, continueValid, operationId });
