ALTER TABLE customers ADD COLUMN display_name_custom INTEGER NOT NULL DEFAULT 0 CHECK (display_name_custom IN (0, 1));
ALTER TABLE customers ADD COLUMN job_title TEXT;
ALTER TABLE customers ADD COLUMN birthday TEXT;
ALTER TABLE customers ADD COLUMN preferred_language TEXT;
ALTER TABLE customers ADD COLUMN language_code TEXT;
ALTER TABLE customers ADD COLUMN lead_source TEXT;
ALTER TABLE customers ADD COLUMN consent_status TEXT NOT NULL DEFAULT 'unknown' CHECK (consent_status IN ('unknown', 'opt_in', 'opt_out'));
ALTER TABLE customers ADD COLUMN is_incomplete INTEGER NOT NULL DEFAULT 0 CHECK (is_incomplete IN (0, 1));

ALTER TABLE customer_addresses ADD COLUMN country_name TEXT;

CREATE TABLE contact_variable_definitions (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    label TEXT NOT NULL,
    variable_key TEXT NOT NULL,
    variable_type TEXT NOT NULL CHECK (variable_type IN ('text', 'number', 'boolean', 'date', 'single_select', 'multi_select')),
    options_json TEXT NOT NULL DEFAULT '[]',
    is_archived INTEGER NOT NULL DEFAULT 0 CHECK (is_archived IN (0, 1)),
    revision INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    deleted_at TEXT,
    UNIQUE (company_id, variable_key)
);

CREATE TABLE contact_variable_values (
    customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE RESTRICT,
    variable_id TEXT NOT NULL REFERENCES contact_variable_definitions(id) ON DELETE RESTRICT,
    value_json TEXT NOT NULL,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (customer_id, variable_id)
);

CREATE INDEX idx_customers_company_email ON customers (company_id, email COLLATE NOCASE) WHERE deleted_at IS NULL AND email IS NOT NULL;

CREATE INDEX idx_customers_company_phone ON customers (company_id, phone) WHERE deleted_at IS NULL AND phone IS NOT NULL;

CREATE INDEX idx_contact_variables_company_active ON contact_variable_definitions (company_id, is_archived, deleted_at, label);
