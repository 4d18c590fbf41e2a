ALTER TABLE quotes ADD COLUMN document_discount_type TEXT NOT NULL DEFAULT 'none' CHECK (document_discount_type IN ('none', 'fixed', 'percentage'));
ALTER TABLE quotes ADD COLUMN document_discount_value INTEGER NOT NULL DEFAULT 0 CHECK (document_discount_value >= 0);
ALTER TABLE quotes ADD COLUMN shipping_minor INTEGER NOT NULL DEFAULT 0 CHECK (shipping_minor >= 0);
ALTER TABLE quotes ADD COLUMN rounding_minor INTEGER NOT NULL DEFAULT 0;
ALTER TABLE quotes ADD COLUMN company_name_snapshot TEXT;
ALTER TABLE quotes ADD COLUMN company_address_snapshot TEXT;
ALTER TABLE quotes ADD COLUMN company_tax_number_snapshot TEXT;
ALTER TABLE quotes ADD COLUMN customer_reference TEXT;
ALTER TABLE quotes ADD COLUMN internal_notes TEXT;
ALTER TABLE quotes ADD COLUMN issued_at TEXT;

ALTER TABLE invoices ADD COLUMN document_discount_type TEXT NOT NULL DEFAULT 'none' CHECK (document_discount_type IN ('none', 'fixed', 'percentage'));
ALTER TABLE invoices ADD COLUMN document_discount_value INTEGER NOT NULL DEFAULT 0 CHECK (document_discount_value >= 0);

ALTER TABLE quote_items ADD COLUMN line_document_discount_minor INTEGER NOT NULL DEFAULT 0 CHECK (line_document_discount_minor >= 0);
ALTER TABLE quote_items ADD COLUMN line_taxable_minor INTEGER NOT NULL DEFAULT 0 CHECK (line_taxable_minor >= 0);
ALTER TABLE quote_items ADD COLUMN tax_id TEXT REFERENCES taxes(id);

ALTER TABLE invoice_items ADD COLUMN line_document_discount_minor INTEGER NOT NULL DEFAULT 0 CHECK (line_document_discount_minor >= 0);
ALTER TABLE invoice_items ADD COLUMN line_taxable_minor INTEGER NOT NULL DEFAULT 0 CHECK (line_taxable_minor >= 0);
ALTER TABLE invoice_items ADD COLUMN tax_id TEXT REFERENCES taxes(id);

CREATE INDEX idx_quotes_company_updated ON quotes (company_id, updated_at DESC) WHERE deleted_at IS NULL;

CREATE INDEX idx_quotes_customer ON quotes (customer_id, issue_date DESC) WHERE deleted_at IS NULL;

CREATE INDEX idx_quote_items_quote_position ON quote_items (quote_id, position);

CREATE INDEX idx_invoices_company_updated ON invoices (company_id, updated_at DESC) WHERE deleted_at IS NULL;

CREATE INDEX idx_invoice_items_invoice_position ON invoice_items (invoice_id, position);
