CREATE TABLE contact_groups (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id),
    name TEXT NOT NULL,
    description TEXT,
    revision INTEGER NOT NULL DEFAULT 1,
    origin_device_id TEXT,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    deleted_at TEXT
);

CREATE TABLE contact_group_members (
    group_id TEXT NOT NULL REFERENCES contact_groups(id),
    customer_id TEXT NOT NULL REFERENCES customers(id),
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (group_id, customer_id)
);

CREATE INDEX idx_contact_groups_company_active ON contact_groups (company_id, deleted_at, name);

CREATE INDEX idx_contact_group_members_customer ON contact_group_members (customer_id, group_id);
