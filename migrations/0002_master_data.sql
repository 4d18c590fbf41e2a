CREATE TABLE taxes (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    name TEXT NOT NULL,
    rate_basis_points INTEGER NOT NULL CHECK (rate_basis_points >= 0),
    calculation_type TEXT NOT NULL CHECK (calculation_type IN ('exclusive', 'inclusive')),
    tax_category TEXT NOT NULL DEFAULT 'standard' CHECK (tax_category IN ('standard', 'zero_rated', 'exempt')),
    is_default INTEGER NOT NULL DEFAULT 0 CHECK (is_default IN (0, 1)),
    is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
    revision INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT,
    UNIQUE (company_id, name)
);

CREATE TABLE units (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    name TEXT NOT NULL,
    symbol TEXT NOT NULL,
    is_system INTEGER NOT NULL DEFAULT 0 CHECK (is_system IN (0, 1)),
    revision INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT,
    UNIQUE (company_id, name)
);

CREATE TABLE item_categories (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    name TEXT NOT NULL,
    revision INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT,
    UNIQUE (company_id, name)
);

CREATE TABLE customers (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    customer_type TEXT NOT NULL CHECK (customer_type IN ('company', 'individual')),
    display_name TEXT NOT NULL,
    company_name TEXT,
    email TEXT,
    phone TEXT,
    tax_number TEXT,
    currency_code TEXT NOT NULL CHECK (length(currency_code) = 3),
    payment_terms_days INTEGER NOT NULL DEFAULT 30 CHECK (payment_terms_days >= 0),
    default_discount_basis_points INTEGER NOT NULL DEFAULT 0 CHECK (default_discount_basis_points >= 0),
    notes TEXT,
    is_archived INTEGER NOT NULL DEFAULT 0 CHECK (is_archived IN (0, 1)),
    revision INTEGER NOT NULL DEFAULT 1,
    origin_device_id TEXT REFERENCES devices(id),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT
);

CREATE TABLE customer_contacts (
    id TEXT PRIMARY KEY NOT NULL,
    customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE RESTRICT,
    name TEXT NOT NULL,
    email TEXT,
    phone TEXT,
    role TEXT,
    is_primary INTEGER NOT NULL DEFAULT 0 CHECK (is_primary IN (0, 1)),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT
);

CREATE TABLE customer_addresses (
    id TEXT PRIMARY KEY NOT NULL,
    customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE RESTRICT,
    address_type TEXT NOT NULL CHECK (address_type IN ('billing', 'shipping')),
    line_1 TEXT NOT NULL,
    line_2 TEXT,
    city TEXT,
    state TEXT,
    postal_code TEXT,
    country_code TEXT,
    is_primary INTEGER NOT NULL DEFAULT 0 CHECK (is_primary IN (0, 1)),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT
);

CREATE TABLE items (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    item_type TEXT NOT NULL CHECK (item_type IN ('product', 'service')),
    sku TEXT,
    name TEXT NOT NULL,
    description TEXT,
    unit_id TEXT REFERENCES units(id),
    category_id TEXT REFERENCES item_categories(id),
    selling_price_minor INTEGER NOT NULL DEFAULT 0,
    cost_minor INTEGER,
    currency_code TEXT NOT NULL CHECK (length(currency_code) = 3),
    default_tax_id TEXT REFERENCES taxes(id),
    image_path TEXT,
    is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
    revision INTEGER NOT NULL DEFAULT 1,
    origin_device_id TEXT REFERENCES devices(id),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT,
    UNIQUE (company_id, sku)
);

CREATE INDEX idx_customers_company_name ON customers (company_id, display_name) WHERE deleted_at IS NULL;

CREATE INDEX idx_customers_company_updated ON customers (company_id, updated_at DESC) WHERE deleted_at IS NULL;

CREATE INDEX idx_items_company_name ON items (company_id, name) WHERE deleted_at IS NULL;

CREATE INDEX idx_items_company_sku ON items (company_id, sku) WHERE deleted_at IS NULL;
