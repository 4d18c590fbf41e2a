ALTER TABLE invoice_templates ADD COLUMN document_type TEXT NOT NULL DEFAULT 'invoice' CHECK (document_type IN ('quote', 'invoice', 'receipt', 'credit_note'));

CREATE INDEX idx_invoice_templates_company_type_updated ON invoice_templates (company_id, document_type, updated_at DESC) WHERE deleted_at IS NULL;

ALTER TABLE company_settings ADD COLUMN default_quote_template_id TEXT DEFAULT 'builtin:default';
ALTER TABLE company_settings ADD COLUMN default_receipt_template_id TEXT DEFAULT 'receipt:classic';
ALTER TABLE company_settings ADD COLUMN default_credit_note_template_id TEXT DEFAULT 'credit:classic';
