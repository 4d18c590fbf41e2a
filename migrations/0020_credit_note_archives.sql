ALTER TABLE credit_notes ADD COLUMN archived_at TEXT;

CREATE INDEX idx_credit_notes_company_archive_updated ON credit_notes (company_id, archived_at, updated_at DESC) WHERE deleted_at IS NULL;
