CREATE TABLE schema_metadata (
    key TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE app_settings (
    key TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE devices (
    id TEXT PRIMARY KEY NOT NULL,
    display_name TEXT NOT NULL,
    platform TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE TABLE companies (
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL CHECK (length(trim(name)) > 0),
    logo_path TEXT,
    registration_number TEXT,
    tax_number TEXT,
    business_address TEXT,
    phone TEXT,
    email TEXT,
    website TEXT,
    currency_code TEXT NOT NULL CHECK (length(currency_code) = 3),
    locale TEXT NOT NULL DEFAULT 'en-MY',
    fiscal_year_start_month INTEGER NOT NULL DEFAULT 1 CHECK (fiscal_year_start_month BETWEEN 1 AND 12),
    revision INTEGER NOT NULL DEFAULT 1 CHECK (revision > 0),
    origin_device_id TEXT REFERENCES devices(id),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT
);

CREATE TABLE company_settings (
    company_id TEXT PRIMARY KEY NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    date_format TEXT NOT NULL,
    number_format TEXT NOT NULL,
    currency_format TEXT NOT NULL,
    invoice_footer TEXT,
    terms_and_conditions TEXT,
    bank_details TEXT,
    signature_path TEXT,
    default_payment_terms_days INTEGER NOT NULL DEFAULT 30 CHECK (default_payment_terms_days >= 0),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE TABLE company_number_sequences (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    document_type TEXT NOT NULL CHECK (document_type IN ('invoice', 'quote', 'credit_note', 'receipt')),
    prefix TEXT NOT NULL,
    suffix TEXT NOT NULL DEFAULT '',
    padding INTEGER NOT NULL CHECK (padding BETWEEN 1 AND 12),
    next_value INTEGER NOT NULL CHECK (next_value > 0),
    reset_yearly INTEGER NOT NULL DEFAULT 0 CHECK (reset_yearly IN (0, 1)),
    current_year INTEGER,
    revision INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    UNIQUE (company_id, document_type)
);

CREATE TABLE company_bank_accounts (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    account_name TEXT NOT NULL,
    bank_name TEXT NOT NULL,
    account_number TEXT NOT NULL,
    swift_code TEXT,
    is_default INTEGER NOT NULL DEFAULT 0 CHECK (is_default IN (0, 1)),
    revision INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT
);

CREATE TABLE audit_logs (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    entity_type TEXT NOT NULL,
    entity_id TEXT NOT NULL,
    action TEXT NOT NULL,
    summary TEXT NOT NULL,
    metadata_json TEXT,
    created_at TEXT NOT NULL
);

CREATE INDEX idx_companies_updated ON companies (updated_at DESC) WHERE deleted_at IS NULL;

CREATE INDEX idx_audit_logs_company_created ON audit_logs (company_id, created_at DESC);

INSERT INTO schema_metadata (key, value) VALUES ('application_schema', '1');
