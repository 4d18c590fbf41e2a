CREATE TABLE contact_sync_mappings (
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
    customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
    sync_id TEXT NOT NULL,
    source_app TEXT NOT NULL,
    synced_updated_at INTEGER NOT NULL,
    PRIMARY KEY (company_id, customer_id),
    UNIQUE (company_id, sync_id)
);

CREATE INDEX idx_contact_sync_mappings_company_sync ON contact_sync_mappings (company_id, sync_id);
