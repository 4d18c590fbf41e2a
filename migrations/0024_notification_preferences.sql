CREATE TABLE company_notification_settings (
    company_id TEXT PRIMARY KEY NOT NULL REFERENCES companies(id),
    enabled INTEGER NOT NULL DEFAULT 0 CHECK (enabled IN (0, 1)),
    invoice_due_soon INTEGER NOT NULL DEFAULT 1 CHECK (invoice_due_soon IN (0, 1)),
    invoice_overdue INTEGER NOT NULL DEFAULT 1 CHECK (invoice_overdue IN (0, 1)),
    quote_expiring INTEGER NOT NULL DEFAULT 1 CHECK (quote_expiring IN (0, 1)),
    payment_reminders INTEGER NOT NULL DEFAULT 1 CHECK (payment_reminders IN (0, 1)),
    recurring_activity INTEGER NOT NULL DEFAULT 1 CHECK (recurring_activity IN (0, 1)),
    low_stock INTEGER NOT NULL DEFAULT 1 CHECK (low_stock IN (0, 1)),
    backup_reminders INTEGER NOT NULL DEFAULT 1 CHECK (backup_reminders IN (0, 1)),
    timer_reminders INTEGER NOT NULL DEFAULT 1 CHECK (timer_reminders IN (0, 1)),
    due_soon_days INTEGER NOT NULL DEFAULT 3 CHECK (due_soon_days BETWEEN 0 AND 30),
    quote_expiry_days INTEGER NOT NULL DEFAULT 3 CHECK (quote_expiry_days BETWEEN 0 AND 30),
    timer_hours INTEGER NOT NULL DEFAULT 8 CHECK (timer_hours BETWEEN 1 AND 72),
    revision INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE notification_history (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id),
    category TEXT NOT NULL,
    event_key TEXT NOT NULL,
    title_snapshot TEXT NOT NULL,
    body_snapshot TEXT NOT NULL,
    status TEXT NOT NULL CHECK (status IN ('pending', 'shown', 'failed')),
    shown_at TEXT,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    UNIQUE (company_id, event_key)
);

CREATE INDEX idx_notification_history_company_date ON notification_history (company_id, created_at DESC);
