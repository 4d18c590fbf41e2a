CREATE TABLE payments (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE RESTRICT,
    payment_number TEXT,
    payment_date TEXT NOT NULL,
    method TEXT NOT NULL,
    amount_minor INTEGER NOT NULL CHECK (amount_minor > 0),
    allocated_minor INTEGER NOT NULL DEFAULT 0 CHECK (allocated_minor >= 0),
    currency_code TEXT NOT NULL CHECK (length(currency_code) = 3),
    reference TEXT,
    notes TEXT,
    status TEXT NOT NULL CHECK (status IN ('posted', 'reversed')),
    reversed_at TEXT,
    revision INTEGER NOT NULL DEFAULT 1,
    origin_device_id TEXT REFERENCES devices(id),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT
);

CREATE TABLE payment_allocations (
    id TEXT PRIMARY KEY NOT NULL,
    payment_id TEXT NOT NULL REFERENCES payments(id) ON DELETE RESTRICT,
    invoice_id TEXT NOT NULL REFERENCES invoices(id) ON DELETE RESTRICT,
    amount_minor INTEGER NOT NULL CHECK (amount_minor > 0),
    created_at TEXT NOT NULL,
    UNIQUE (payment_id, invoice_id)
);

CREATE TABLE credit_notes (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE RESTRICT,
    invoice_id TEXT REFERENCES invoices(id),
    credit_note_number TEXT,
    status TEXT NOT NULL CHECK (status IN ('draft', 'issued', 'partially_applied', 'applied', 'void')),
    issue_date TEXT NOT NULL,
    currency_code TEXT NOT NULL CHECK (length(currency_code) = 3),
    customer_name_snapshot TEXT NOT NULL,
    reason TEXT,
    subtotal_minor INTEGER NOT NULL,
    tax_minor INTEGER NOT NULL DEFAULT 0,
    total_minor INTEGER NOT NULL CHECK (total_minor >= 0),
    applied_minor INTEGER NOT NULL DEFAULT 0 CHECK (applied_minor >= 0),
    refunded_minor INTEGER NOT NULL DEFAULT 0 CHECK (refunded_minor >= 0),
    available_minor INTEGER NOT NULL CHECK (available_minor >= 0),
    revision INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT,
    UNIQUE (company_id, credit_note_number)
);

CREATE TABLE credit_note_items (
    id TEXT PRIMARY KEY NOT NULL,
    credit_note_id TEXT NOT NULL REFERENCES credit_notes(id) ON DELETE RESTRICT,
    position INTEGER NOT NULL,
    description_snapshot TEXT NOT NULL,
    quantity_scaled INTEGER NOT NULL,
    quantity_scale INTEGER NOT NULL DEFAULT 1000,
    unit_price_minor INTEGER NOT NULL,
    tax_rate_basis_points INTEGER NOT NULL DEFAULT 0,
    line_total_minor INTEGER NOT NULL
);

CREATE TABLE credit_allocations (
    id TEXT PRIMARY KEY NOT NULL,
    credit_note_id TEXT NOT NULL REFERENCES credit_notes(id) ON DELETE RESTRICT,
    invoice_id TEXT NOT NULL REFERENCES invoices(id) ON DELETE RESTRICT,
    amount_minor INTEGER NOT NULL CHECK (amount_minor > 0),
    created_at TEXT NOT NULL,
    UNIQUE (credit_note_id, invoice_id)
);

CREATE TABLE refunds (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    credit_note_id TEXT NOT NULL REFERENCES credit_notes(id) ON DELETE RESTRICT,
    refund_date TEXT NOT NULL,
    amount_minor INTEGER NOT NULL CHECK (amount_minor > 0),
    method TEXT NOT NULL,
    reference TEXT,
    notes TEXT,
    created_at TEXT NOT NULL
);

CREATE INDEX idx_payments_company_date ON payments (company_id, payment_date DESC) WHERE deleted_at IS NULL;

CREATE INDEX idx_payment_allocations_invoice ON payment_allocations (invoice_id);

CREATE INDEX idx_credit_notes_company_date ON credit_notes (company_id, issue_date DESC) WHERE deleted_at IS NULL;
