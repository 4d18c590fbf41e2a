CREATE INDEX IF NOT EXISTS idx_items_company_created ON items (company_id, created_at DESC, id DESC) WHERE deleted_at IS NULL;

CREATE INDEX IF NOT EXISTS idx_items_company_selling_price ON items (company_id, selling_price_minor, id) WHERE deleted_at IS NULL;
