ALTER TABLE items ADD COLUMN track_inventory INTEGER NOT NULL DEFAULT 0 CHECK (track_inventory IN (0, 1));
ALTER TABLE items ADD COLUMN reorder_level_scaled INTEGER NOT NULL DEFAULT 0 CHECK (reorder_level_scaled >= 0);

ALTER TABLE recurring_profiles ADD COLUMN auto_issue INTEGER NOT NULL DEFAULT 0 CHECK (auto_issue IN (0, 1));

ALTER TABLE reminder_history ADD COLUMN message_snapshot TEXT;

ALTER TABLE backup_history ADD COLUMN company_id TEXT;
ALTER TABLE backup_history ADD COLUMN file_path TEXT;
ALTER TABLE backup_history ADD COLUMN error_code TEXT;

CREATE TABLE backup_settings (
    company_id TEXT PRIMARY KEY NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    frequency TEXT NOT NULL DEFAULT 'manual' CHECK (frequency IN ('manual', 'daily', 'weekly', 'monthly')),
    retention_count INTEGER NOT NULL DEFAULT 7 CHECK (retention_count BETWEEN 1 AND 90),
    last_backup_at TEXT,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE app_security (
    id INTEGER PRIMARY KEY NOT NULL CHECK (id = 1),
    pin_hash TEXT,
    auto_lock_minutes INTEGER NOT NULL DEFAULT 5 CHECK (auto_lock_minutes BETWEEN 1 AND 1440),
    biometric_enabled INTEGER NOT NULL DEFAULT 0 CHECK (biometric_enabled IN (0, 1)),
    failed_attempts INTEGER NOT NULL DEFAULT 0 CHECK (failed_attempts >= 0),
    locked_until TEXT,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

INSERT INTO app_security (id) VALUES (1);

CREATE INDEX idx_expenses_company_vendor_date ON expenses (company_id, vendor_id, expense_date DESC) WHERE deleted_at IS NULL;

CREATE INDEX idx_expenses_company_category_date ON expenses (company_id, category_id, expense_date DESC) WHERE deleted_at IS NULL;

CREATE UNIQUE INDEX idx_time_entries_one_running ON time_entries (company_id) WHERE ended_at IS NULL AND deleted_at IS NULL;

CREATE INDEX idx_inventory_company_item ON inventory_movements (company_id, item_id, created_at DESC);

CREATE INDEX idx_reminder_history_pending ON reminder_history (status, scheduled_date);

UPDATE schema_metadata SET value = '9', updated_at = CURRENT_TIMESTAMP WHERE key = 'application_schema';
