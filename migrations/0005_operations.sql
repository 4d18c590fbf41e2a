CREATE TABLE vendors (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    name TEXT NOT NULL,
    email TEXT,
    phone TEXT,
    tax_number TEXT,
    revision INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT
);

CREATE TABLE expense_categories (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    name TEXT NOT NULL,
    revision INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT,
    UNIQUE (company_id, name)
);

CREATE TABLE projects (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    customer_id TEXT REFERENCES customers(id),
    name TEXT NOT NULL,
    status TEXT NOT NULL CHECK (status IN ('planned', 'active', 'paused', 'completed', 'archived')),
    hourly_rate_minor INTEGER,
    currency_code TEXT CHECK (currency_code IS NULL OR length(currency_code) = 3),
    revision INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT
);

CREATE TABLE project_tasks (
    id TEXT PRIMARY KEY NOT NULL,
    project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE RESTRICT,
    name TEXT NOT NULL,
    status TEXT NOT NULL CHECK (status IN ('open', 'completed')),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT
);

CREATE TABLE expenses (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    vendor_id TEXT REFERENCES vendors(id),
    category_id TEXT REFERENCES expense_categories(id),
    customer_id TEXT REFERENCES customers(id),
    project_id TEXT REFERENCES projects(id),
    expense_date TEXT NOT NULL,
    description TEXT NOT NULL,
    amount_minor INTEGER NOT NULL CHECK (amount_minor >= 0),
    tax_minor INTEGER NOT NULL DEFAULT 0 CHECK (tax_minor >= 0),
    currency_code TEXT NOT NULL CHECK (length(currency_code) = 3),
    payment_method TEXT,
    is_billable INTEGER NOT NULL DEFAULT 0 CHECK (is_billable IN (0, 1)),
    revision INTEGER NOT NULL DEFAULT 1,
    origin_device_id TEXT REFERENCES devices(id),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT
);

CREATE TABLE time_entries (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE RESTRICT,
    task_id TEXT REFERENCES project_tasks(id),
    started_at TEXT NOT NULL,
    ended_at TEXT,
    duration_seconds INTEGER CHECK (duration_seconds IS NULL OR duration_seconds >= 0),
    notes TEXT,
    is_billable INTEGER NOT NULL DEFAULT 1 CHECK (is_billable IN (0, 1)),
    invoice_id TEXT REFERENCES invoices(id),
    revision INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT
);

CREATE TABLE inventory_movements (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    item_id TEXT NOT NULL REFERENCES items(id) ON DELETE RESTRICT,
    movement_type TEXT NOT NULL CHECK (movement_type IN ('opening', 'adjustment', 'invoice', 'credit_return')),
    quantity_scaled INTEGER NOT NULL,
    quantity_scale INTEGER NOT NULL DEFAULT 1000,
    reference_type TEXT,
    reference_id TEXT,
    notes TEXT,
    created_at TEXT NOT NULL
);

CREATE TABLE attachments (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    entity_type TEXT NOT NULL,
    entity_id TEXT NOT NULL,
    file_name TEXT NOT NULL,
    relative_path TEXT NOT NULL,
    content_type TEXT,
    size_bytes INTEGER NOT NULL CHECK (size_bytes >= 0),
    sha256 TEXT NOT NULL,
    created_at TEXT NOT NULL,
    deleted_at TEXT
);

CREATE TABLE recurring_profiles (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE RESTRICT,
    name TEXT NOT NULL,
    frequency TEXT NOT NULL CHECK (frequency IN ('weekly', 'monthly', 'quarterly', 'yearly', 'custom')),
    interval_value INTEGER NOT NULL CHECK (interval_value > 0),
    start_date TEXT NOT NULL,
    end_date TEXT,
    next_run_date TEXT NOT NULL,
    last_run_date TEXT,
    status TEXT NOT NULL CHECK (status IN ('active', 'paused', 'completed')),
    template_json TEXT NOT NULL,
    revision INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT
);

CREATE TABLE recurring_runs (
    id TEXT PRIMARY KEY NOT NULL,
    profile_id TEXT NOT NULL REFERENCES recurring_profiles(id) ON DELETE RESTRICT,
    scheduled_date TEXT NOT NULL,
    invoice_id TEXT REFERENCES invoices(id),
    status TEXT NOT NULL CHECK (status IN ('created', 'skipped', 'failed')),
    error_code TEXT,
    created_at TEXT NOT NULL,
    UNIQUE (profile_id, scheduled_date)
);

CREATE TABLE reminder_rules (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    name TEXT NOT NULL,
    offset_days INTEGER NOT NULL,
    is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
    message_template TEXT NOT NULL,
    revision INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT
);

CREATE TABLE reminder_history (
    id TEXT PRIMARY KEY NOT NULL,
    rule_id TEXT NOT NULL REFERENCES reminder_rules(id) ON DELETE RESTRICT,
    invoice_id TEXT NOT NULL REFERENCES invoices(id) ON DELETE RESTRICT,
    scheduled_date TEXT NOT NULL,
    delivered_at TEXT,
    delivery_type TEXT NOT NULL CHECK (delivery_type IN ('local_notification', 'manual_share')),
    status TEXT NOT NULL CHECK (status IN ('pending', 'delivered', 'dismissed', 'failed')),
    created_at TEXT NOT NULL,
    UNIQUE (rule_id, invoice_id, scheduled_date)
);

CREATE TABLE backup_history (
    id TEXT PRIMARY KEY NOT NULL,
    file_name TEXT NOT NULL,
    backup_version INTEGER NOT NULL,
    status TEXT NOT NULL CHECK (status IN ('created', 'validated', 'failed', 'restored')),
    encrypted INTEGER NOT NULL DEFAULT 0 CHECK (encrypted IN (0, 1)),
    size_bytes INTEGER,
    sha256 TEXT,
    created_at TEXT NOT NULL
);

CREATE INDEX idx_expenses_company_date ON expenses (company_id, expense_date DESC) WHERE deleted_at IS NULL;

CREATE INDEX idx_time_entries_project_date ON time_entries (project_id, started_at DESC) WHERE deleted_at IS NULL;

CREATE INDEX idx_inventory_movements_item_date ON inventory_movements (item_id, created_at DESC);

CREATE INDEX idx_attachments_entity ON attachments (company_id, entity_type, entity_id) WHERE deleted_at IS NULL;

CREATE INDEX idx_recurring_profiles_due ON recurring_profiles (company_id, status, next_run_date) WHERE deleted_at IS NULL;
