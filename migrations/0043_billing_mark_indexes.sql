-- The time entries and expenses that an invoice billed, found from the
-- invoice when a draft's deletion makes them unbilled again.
CREATE INDEX idx_time_entries_invoice ON time_entries (invoice_id) WHERE invoice_id IS NOT NULL;

CREATE INDEX idx_expenses_invoice ON expenses (invoice_id) WHERE invoice_id IS NOT NULL;
