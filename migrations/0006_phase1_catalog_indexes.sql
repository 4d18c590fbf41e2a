CREATE INDEX idx_items_company_status_updated ON items (company_id, is_active, updated_at DESC) WHERE deleted_at IS NULL;

CREATE INDEX idx_items_company_type_name ON items (company_id, item_type, name) WHERE deleted_at IS NULL;

CREATE INDEX idx_items_company_category ON items (company_id, category_id, updated_at DESC) WHERE deleted_at IS NULL;

CREATE INDEX idx_taxes_company_active_name ON taxes (company_id, is_active, name) WHERE deleted_at IS NULL;

CREATE INDEX idx_units_company_name_active ON units (company_id, name) WHERE deleted_at IS NULL;

CREATE INDEX idx_item_categories_company_name_active ON item_categories (company_id, name) WHERE deleted_at IS NULL;
