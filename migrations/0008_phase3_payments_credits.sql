ALTER TABLE payments ADD COLUMN customer_name_snapshot TEXT;
ALTER TABLE payments ADD COLUMN customer_address_snapshot TEXT;
ALTER TABLE payments ADD COLUMN customer_tax_number_snapshot TEXT;
ALTER TABLE payments ADD COLUMN company_name_snapshot TEXT;
ALTER TABLE payments ADD COLUMN company_address_snapshot TEXT;
ALTER TABLE payments ADD COLUMN company_tax_number_snapshot TEXT;

ALTER TABLE credit_notes ADD COLUMN customer_address_snapshot TEXT;
ALTER TABLE credit_notes ADD COLUMN customer_tax_number_snapshot TEXT;
ALTER TABLE credit_notes ADD COLUMN company_name_snapshot TEXT;
ALTER TABLE credit_notes ADD COLUMN company_address_snapshot TEXT;
ALTER TABLE credit_notes ADD COLUMN company_tax_number_snapshot TEXT;
ALTER TABLE credit_notes ADD COLUMN notes TEXT;
ALTER TABLE credit_notes ADD COLUMN internal_notes TEXT;
ALTER TABLE credit_notes ADD COLUMN issued_at TEXT;
ALTER TABLE credit_notes ADD COLUMN voided_at TEXT;
ALTER TABLE credit_notes ADD COLUMN origin_device_id TEXT REFERENCES devices(id);

ALTER TABLE credit_note_items ADD COLUMN invoice_item_id TEXT REFERENCES invoice_items(id);
ALTER TABLE credit_note_items ADD COLUMN unit_snapshot TEXT;
ALTER TABLE credit_note_items ADD COLUMN discount_basis_points INTEGER NOT NULL DEFAULT 0;
ALTER TABLE credit_note_items ADD COLUMN tax_id TEXT REFERENCES taxes(id);
ALTER TABLE credit_note_items ADD COLUMN tax_name_snapshot TEXT;
ALTER TABLE credit_note_items ADD COLUMN tax_calculation_type TEXT NOT NULL DEFAULT 'exclusive' CHECK (tax_calculation_type IN ('exclusive', 'inclusive'));
ALTER TABLE credit_note_items ADD COLUMN line_subtotal_minor INTEGER NOT NULL DEFAULT 0;
ALTER TABLE credit_note_items ADD COLUMN line_discount_minor INTEGER NOT NULL DEFAULT 0;
ALTER TABLE credit_note_items ADD COLUMN line_taxable_minor INTEGER NOT NULL DEFAULT 0;
ALTER TABLE credit_note_items ADD COLUMN line_tax_minor INTEGER NOT NULL DEFAULT 0;

ALTER TABLE refunds ADD COLUMN status TEXT NOT NULL DEFAULT 'posted' CHECK (status IN ('posted', 'reversed'));
ALTER TABLE refunds ADD COLUMN reversed_at TEXT;
ALTER TABLE refunds ADD COLUMN revision INTEGER NOT NULL DEFAULT 1;
ALTER TABLE refunds ADD COLUMN origin_device_id TEXT REFERENCES devices(id);

CREATE UNIQUE INDEX idx_payments_company_number ON payments (company_id, payment_number) WHERE payment_number IS NOT NULL AND deleted_at IS NULL;

CREATE INDEX idx_payments_company_customer_status ON payments (company_id, customer_id, status, payment_date DESC) WHERE deleted_at IS NULL;

CREATE INDEX idx_payment_allocations_payment ON payment_allocations (payment_id, created_at);

CREATE INDEX idx_credit_notes_invoice_status ON credit_notes (invoice_id, status) WHERE deleted_at IS NULL;

CREATE INDEX idx_credit_notes_customer_available ON credit_notes (company_id, customer_id, available_minor) WHERE deleted_at IS NULL AND status IN ('issued', 'partially_applied');

CREATE INDEX idx_credit_allocations_invoice_created ON credit_allocations (invoice_id, created_at);

CREATE INDEX idx_refunds_credit_status ON refunds (credit_note_id, status, refund_date DESC);
