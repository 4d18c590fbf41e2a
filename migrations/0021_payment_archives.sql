ALTER TABLE payments ADD COLUMN archived_at TEXT;

CREATE INDEX idx_payments_company_archive_date ON payments (company_id, archived_at, payment_date DESC, created_at DESC) WHERE deleted_at IS NULL;

CREATE INDEX idx_payments_company_method ON payments (company_id, method, payment_date DESC) WHERE deleted_at IS NULL;
