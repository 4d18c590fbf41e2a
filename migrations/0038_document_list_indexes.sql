-- Indexes of the document list: one per sort order of each kind, led by the
-- company and the archive mark, ending with the id of the tie-break; and the
-- stock ledger's lookup of the movements of one document.
DROP INDEX IF EXISTS idx_invoices_company_archive;
DROP INDEX IF EXISTS idx_quotes_company_archive;
CREATE INDEX idx_invoices_list_updated ON invoices (company_id, archived_at, updated_at, id) WHERE deleted_at IS NULL;
CREATE INDEX idx_invoices_list_issue_date ON invoices (company_id, archived_at, issue_date, id) WHERE deleted_at IS NULL;
CREATE INDEX idx_invoices_list_due_date ON invoices (company_id, archived_at, due_date, id) WHERE deleted_at IS NULL;
CREATE INDEX idx_invoices_list_total ON invoices (company_id, archived_at, total_minor, id) WHERE deleted_at IS NULL;
CREATE INDEX idx_invoices_list_balance ON invoices (company_id, archived_at, balance_minor, id) WHERE deleted_at IS NULL;
CREATE INDEX idx_quotes_list_updated ON quotes (company_id, archived_at, updated_at, id) WHERE deleted_at IS NULL;
CREATE INDEX idx_quotes_list_issue_date ON quotes (company_id, archived_at, issue_date, id) WHERE deleted_at IS NULL;
CREATE INDEX idx_quotes_list_expiry_date ON quotes (company_id, archived_at, expiry_date, id) WHERE deleted_at IS NULL;
CREATE INDEX idx_quotes_list_total ON quotes (company_id, archived_at, total_minor, id) WHERE deleted_at IS NULL;
CREATE INDEX idx_inventory_movements_reference ON inventory_movements (reference_id, item_id) WHERE reference_id IS NOT NULL;
