-- The open invoices with money still due, by company, archive state and due
-- date: the notifications' count of overdue invoices reads the overdue ones
-- alone from it instead of a row per invoice of the company (the columns of
-- its condition ride along, so that the count reads the index alone).
CREATE INDEX idx_invoices_open_due ON invoices (company_id, archived_at, due_date, status, balance_minor, deleted_at)
WHERE deleted_at IS NULL AND status IN ('issued', 'partially_paid', 'overdue') AND balance_minor > 0;
