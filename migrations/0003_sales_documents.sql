CREATE TABLE quotes (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE RESTRICT,
    quote_number TEXT,
    status TEXT NOT NULL CHECK (status IN ('draft', 'issued', 'accepted', 'rejected', 'expired', 'converted')),
    issue_date TEXT NOT NULL,
    expiry_date TEXT NOT NULL,
    currency_code TEXT NOT NULL CHECK (length(currency_code) = 3),
    customer_name_snapshot TEXT NOT NULL,
    customer_address_snapshot TEXT,
    customer_tax_number_snapshot TEXT,
    subtotal_minor INTEGER NOT NULL,
    discount_minor INTEGER NOT NULL DEFAULT 0,
    tax_minor INTEGER NOT NULL DEFAULT 0,
    total_minor INTEGER NOT NULL,
    notes TEXT,
    terms TEXT,
    converted_invoice_id TEXT,
    revision INTEGER NOT NULL DEFAULT 1,
    origin_device_id TEXT REFERENCES devices(id),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT,
    UNIQUE (company_id, quote_number)
);

CREATE TABLE quote_items (
    id TEXT PRIMARY KEY NOT NULL,
    quote_id TEXT NOT NULL REFERENCES quotes(id) ON DELETE RESTRICT,
    item_id TEXT REFERENCES items(id),
    position INTEGER NOT NULL,
    description_snapshot TEXT NOT NULL,
    unit_snapshot TEXT,
    quantity_scaled INTEGER NOT NULL,
    quantity_scale INTEGER NOT NULL DEFAULT 1000,
    unit_price_minor INTEGER NOT NULL,
    discount_basis_points INTEGER NOT NULL DEFAULT 0,
    tax_name_snapshot TEXT,
    tax_rate_basis_points INTEGER NOT NULL DEFAULT 0,
    tax_calculation_type TEXT CHECK (tax_calculation_type IN ('exclusive', 'inclusive')),
    line_subtotal_minor INTEGER NOT NULL,
    line_discount_minor INTEGER NOT NULL,
    line_tax_minor INTEGER NOT NULL,
    line_total_minor INTEGER NOT NULL
);

CREATE TABLE invoices (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE RESTRICT,
    source_quote_id TEXT REFERENCES quotes(id),
    invoice_number TEXT,
    status TEXT NOT NULL CHECK (status IN ('draft', 'issued', 'partially_paid', 'paid', 'overdue', 'void')),
    issue_date TEXT NOT NULL,
    due_date TEXT NOT NULL,
    customer_reference TEXT,
    currency_code TEXT NOT NULL CHECK (length(currency_code) = 3),
    exchange_rate_scaled INTEGER,
    exchange_rate_scale INTEGER,
    customer_name_snapshot TEXT NOT NULL,
    customer_address_snapshot TEXT,
    customer_tax_number_snapshot TEXT,
    company_name_snapshot TEXT NOT NULL,
    company_address_snapshot TEXT,
    company_tax_number_snapshot TEXT,
    subtotal_minor INTEGER NOT NULL,
    discount_minor INTEGER NOT NULL DEFAULT 0,
    tax_minor INTEGER NOT NULL DEFAULT 0,
    shipping_minor INTEGER NOT NULL DEFAULT 0,
    rounding_minor INTEGER NOT NULL DEFAULT 0,
    total_minor INTEGER NOT NULL CHECK (total_minor >= 0),
    paid_minor INTEGER NOT NULL DEFAULT 0 CHECK (paid_minor >= 0),
    credit_minor INTEGER NOT NULL DEFAULT 0 CHECK (credit_minor >= 0),
    balance_minor INTEGER NOT NULL CHECK (balance_minor >= 0),
    customer_notes TEXT,
    internal_notes TEXT,
    terms TEXT,
    issued_at TEXT,
    voided_at TEXT,
    revision INTEGER NOT NULL DEFAULT 1,
    origin_device_id TEXT REFERENCES devices(id),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT,
    UNIQUE (company_id, invoice_number)
);

CREATE TABLE invoice_items (
    id TEXT PRIMARY KEY NOT NULL,
    invoice_id TEXT NOT NULL REFERENCES invoices(id) ON DELETE RESTRICT,
    item_id TEXT REFERENCES items(id),
    position INTEGER NOT NULL,
    description_snapshot TEXT NOT NULL,
    unit_snapshot TEXT,
    quantity_scaled INTEGER NOT NULL,
    quantity_scale INTEGER NOT NULL DEFAULT 1000,
    unit_price_minor INTEGER NOT NULL,
    discount_basis_points INTEGER NOT NULL DEFAULT 0,
    tax_name_snapshot TEXT,
    tax_rate_basis_points INTEGER NOT NULL DEFAULT 0,
    tax_calculation_type TEXT CHECK (tax_calculation_type IN ('exclusive', 'inclusive')),
    line_subtotal_minor INTEGER NOT NULL,
    line_discount_minor INTEGER NOT NULL,
    line_tax_minor INTEGER NOT NULL,
    line_total_minor INTEGER NOT NULL
);

CREATE INDEX idx_quotes_company_status_date ON quotes (company_id, status, issue_date DESC) WHERE deleted_at IS NULL;

CREATE INDEX idx_invoices_company_status_date ON invoices (company_id, status, issue_date DESC) WHERE deleted_at IS NULL;

CREATE INDEX idx_invoices_company_due ON invoices (company_id, due_date) WHERE deleted_at IS NULL;

CREATE INDEX idx_invoices_customer ON invoices (customer_id, issue_date DESC) WHERE deleted_at IS NULL;
