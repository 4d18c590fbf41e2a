-- Covering indexes for the dashboard figures of the start-up payload, which
-- the page reads on every focus of the window. Each figure reads only the
-- index entries of the rows it counts; the columns of the index condition
-- are part of the index so that no table row has to be read.

-- Invoiced total and the monthly series (the series seeks its first month).
CREATE INDEX idx_invoices_dashboard_invoiced ON invoices (company_id, currency_code, issue_date, status, total_minor, deleted_at)
WHERE deleted_at IS NULL AND status NOT IN ('draft', 'void');

-- Outstanding total: open invoices only.
CREATE INDEX idx_invoices_dashboard_outstanding ON invoices (company_id, currency_code, status, balance_minor, deleted_at)
WHERE deleted_at IS NULL AND status IN ('issued', 'partially_paid', 'overdue');

-- Invoices coming due, nearest first: only those still owed.
CREATE INDEX idx_invoices_dashboard_upcoming ON invoices (company_id, due_date)
WHERE deleted_at IS NULL AND status IN ('issued', 'partially_paid') AND balance_minor > 0;

-- Collected total.
CREATE INDEX idx_payments_dashboard_collected ON payments (company_id, currency_code, status, amount_minor, deleted_at)
WHERE deleted_at IS NULL AND status = 'posted';

-- Expenses total.
CREATE INDEX idx_expenses_dashboard_total ON expenses (company_id, currency_code, amount_minor, tax_minor, deleted_at)
WHERE deleted_at IS NULL;
