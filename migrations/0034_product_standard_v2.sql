CREATE TABLE product_stock_owners (
    company_id TEXT NOT NULL,
    product_id TEXT NOT NULL REFERENCES items(id),
    owner TEXT NOT NULL,
    item_id TEXT NOT NULL REFERENCES items(id),
    PRIMARY KEY (company_id, product_id, owner),
    UNIQUE (company_id, item_id)
);

CREATE TABLE product_stock_events (
    company_id TEXT NOT NULL,
    product_id TEXT NOT NULL REFERENCES items(id),
    event_id TEXT NOT NULL,
    owner TEXT NOT NULL,
    delta_scaled INTEGER NOT NULL,
    PRIMARY KEY (company_id, product_id, event_id)
);

CREATE TABLE product_sku_settings (
    company_id TEXT PRIMARY KEY,
    prefix TEXT NOT NULL DEFAULT 'PROD-',
    next_sequence INTEGER NOT NULL DEFAULT 1,
    variant_prefix TEXT NOT NULL DEFAULT '-V',
    variant_sequence INTEGER NOT NULL DEFAULT 1
);

CREATE TRIGGER product_stock_capture AFTER INSERT ON inventory_movements
WHEN coalesce(NEW.reference_type, '') <> 'product_sync_v2'
BEGIN
    INSERT INTO product_stock_events (company_id, product_id, event_id, owner, delta_scaled)
    SELECT o.company_id, o.product_id, NEW.id, o.owner, NEW.quantity_scaled
    FROM product_stock_owners AS o
    WHERE o.company_id = NEW.company_id AND o.item_id = NEW.item_id
    ON CONFLICT (company_id, product_id, event_id) DO NOTHING;
    UPDATE items SET revision = revision + 1
    WHERE id IN (SELECT product_id FROM product_stock_owners WHERE company_id = NEW.company_id AND item_id = NEW.item_id);
    UPDATE product_sync_clock SET revision = revision + 1 WHERE id = 1;
END;
