ALTER TABLE quotes ADD COLUMN archived_at TEXT;
ALTER TABLE invoices ADD COLUMN archived_at TEXT;

CREATE INDEX idx_quotes_company_archive ON quotes (company_id, archived_at, updated_at DESC) WHERE deleted_at IS NULL;

CREATE INDEX idx_invoices_company_archive ON invoices (company_id, archived_at, updated_at DESC) WHERE deleted_at IS NULL;
