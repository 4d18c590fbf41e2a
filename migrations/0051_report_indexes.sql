-- Covering indexes for the business reports. Each report seeks its date
-- range and reads only the index entries of the records it counts; the
-- columns of the index condition are part of the index so that no table row
-- has to be read. The date comes before the currency, so that the dashboard's
-- sums by currency keep their own narrower indexes.

-- Sales documents by issue date: the customer, discount, tax and item
-- reports (the lines are reached through the id).
CREATE INDEX idx_invoices_report_sales ON invoices (company_id, issue_date, currency_code, customer_name_snapshot, id, total_minor, discount_minor, status, deleted_at)
WHERE deleted_at IS NULL AND status NOT IN ('draft', 'void');

-- Open invoices by issue date: the outstanding report seeks its range, the
-- aging report reads them all.
CREATE INDEX idx_invoices_report_open ON invoices (company_id, issue_date, currency_code, due_date, invoice_number, id, customer_name_snapshot, balance_minor, status, deleted_at)
WHERE deleted_at IS NULL AND status IN ('issued', 'partially_paid', 'overdue') AND balance_minor > 0;

-- The lines of an invoice with what the tax and item reports add up.
CREATE INDEX idx_invoice_items_report ON invoice_items (invoice_id, tax_name_snapshot, line_tax_minor, description_snapshot, line_total_minor);

-- The discounted lines of an invoice: the discount report.
CREATE INDEX idx_invoice_items_report_discounts ON invoice_items (invoice_id, line_discount_minor)
WHERE line_discount_minor <> 0;

-- Posted payments by day: the payment and payment method reports.
CREATE INDEX idx_payments_report_dates ON payments (company_id, payment_date, currency_code, method, amount_minor, status, deleted_at)
WHERE deleted_at IS NULL AND status = 'posted';

-- Live expenses by day: the expense and profit reports.
CREATE INDEX idx_expenses_report_dates ON expenses (company_id, expense_date, currency_code, amount_minor, tax_minor, deleted_at)
WHERE deleted_at IS NULL;

-- Counted credit notes by issue date.
CREATE INDEX idx_credit_notes_report ON credit_notes (company_id, issue_date, currency_code, customer_name_snapshot, total_minor, status, deleted_at)
WHERE deleted_at IS NULL AND status NOT IN ('draft', 'void');
