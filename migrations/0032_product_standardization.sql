ALTER TABLE items ADD COLUMN product_type TEXT NOT NULL DEFAULT 'physical' CHECK (product_type IN ('physical', 'service', 'non_stock', 'digital'));

UPDATE items SET product_type = 'service' WHERE item_type = 'service';

CREATE TABLE product_catalog (
    item_id TEXT PRIMARY KEY REFERENCES items(id) ON DELETE RESTRICT,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    payload_json TEXT NOT NULL,
    projection_json TEXT NOT NULL DEFAULT '{}',
    search_text TEXT NOT NULL DEFAULT '',
    revision INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE product_variants (
    company_id TEXT NOT NULL,
    product_id TEXT NOT NULL REFERENCES items(id) ON DELETE RESTRICT,
    item_id TEXT NOT NULL UNIQUE REFERENCES items(id) ON DELETE RESTRICT,
    sku_key TEXT NOT NULL,
    options_json TEXT NOT NULL,
    PRIMARY KEY (company_id, sku_key)
);

CREATE TABLE product_master_keys (
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    kind TEXT NOT NULL CHECK (kind IN ('unit', 'tax', 'price_list', 'variable', 'conversion')),
    key TEXT NOT NULL,
    native_id TEXT,
    definition_json TEXT NOT NULL,
    revision INTEGER NOT NULL DEFAULT 1,
    PRIMARY KEY (company_id, kind, key)
);

CREATE TABLE product_sync_entries (
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    sync_id TEXT NOT NULL,
    product_id TEXT,
    entry_json TEXT NOT NULL,
    PRIMARY KEY (company_id, sync_id)
);

CREATE TABLE product_import_operations (
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    operation_id TEXT NOT NULL,
    fingerprint TEXT NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY (company_id, operation_id)
);

CREATE TABLE product_sync_clock (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    revision INTEGER NOT NULL
);

INSERT INTO product_sync_clock (id, revision) VALUES (1, 0);

CREATE INDEX product_catalog_company ON product_catalog (company_id);

CREATE INDEX product_variants_product ON product_variants (product_id);

CREATE UNIQUE INDEX product_sync_local ON product_sync_entries (company_id, product_id) WHERE product_id IS NOT NULL;

CREATE TRIGGER product_item_insert AFTER INSERT ON items
BEGIN
    UPDATE items SET product_type = 'service' WHERE id = NEW.id AND NEW.item_type = 'service';
    UPDATE product_sync_clock SET revision = revision + 1 WHERE id = 1;
END;

CREATE TRIGGER product_item_update AFTER UPDATE ON items
BEGIN
    UPDATE product_sync_clock SET revision = revision + 1 WHERE id = 1;
END;

CREATE TRIGGER product_catalog_update AFTER UPDATE ON product_catalog
BEGIN
    UPDATE product_sync_clock SET revision = revision + 1 WHERE id = 1;
END;

CREATE TRIGGER product_master_insert AFTER INSERT ON product_master_keys
BEGIN
    UPDATE product_sync_clock SET revision = revision + 1 WHERE id = 1;
END;

CREATE TRIGGER product_master_update AFTER UPDATE ON product_master_keys
BEGIN
    UPDATE product_sync_clock SET revision = revision + 1 WHERE id = 1;
END;

CREATE TRIGGER product_master_delete AFTER DELETE ON product_master_keys
BEGIN
    UPDATE product_sync_clock SET revision = revision + 1 WHERE id = 1;
END;

CREATE TRIGGER product_unit_update AFTER UPDATE ON units
BEGIN
    UPDATE product_sync_clock SET revision = revision + 1 WHERE id = 1;
END;

CREATE TRIGGER product_tax_update AFTER UPDATE ON taxes
BEGIN
    UPDATE product_sync_clock SET revision = revision + 1 WHERE id = 1;
END;

CREATE TRIGGER product_category_update AFTER UPDATE OF name ON item_categories
WHEN OLD.name IS NOT NEW.name
BEGIN
    UPDATE product_sync_clock SET revision = revision + 1 WHERE id = 1;
    UPDATE items SET revision = revision + 1 WHERE company_id = NEW.company_id AND category_id = NEW.id;
END;

CREATE TRIGGER product_lifecycle AFTER UPDATE OF is_active, deleted_at ON items
WHEN EXISTS (SELECT 1 FROM product_catalog WHERE item_id = NEW.id)
BEGIN
    UPDATE items
    SET is_active = CASE
            WHEN NEW.is_active = 1 AND EXISTS (
                SELECT 1
                FROM product_catalog AS pc,
                     json_each(CASE WHEN json_valid(pc.payload_json) THEN pc.payload_json END, '$.variants') AS v
                WHERE pc.item_id = NEW.id
                  AND v.type = 'object'
                  AND json_extract(v.value, '$.sku') = items.sku
                  AND json_extract(v.value, '$.status') = 'archived'
            ) THEN 0
            ELSE NEW.is_active
        END,
        deleted_at = NEW.deleted_at,
        revision = revision + 1,
        updated_at = NEW.updated_at
    WHERE id IN (SELECT item_id FROM product_variants WHERE product_id = NEW.id)
      AND id <> NEW.id
      AND (is_active IS NOT NEW.is_active OR deleted_at IS NOT NEW.deleted_at);
END;
