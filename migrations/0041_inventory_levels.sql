-- The stock level of every item, kept beside the ledger: the sum of the
-- item's movements in its company, changed by triggers in the transaction
-- of every write to inventory_movements, so that the level list and the
-- checks before stock is taken out read one row per item instead of summing
-- the ledger. A sum outside 64 bits fails the write instead of turning into
-- a real number.
CREATE TABLE inventory_levels (
    company_id TEXT NOT NULL,
    item_id TEXT NOT NULL,
    quantity_scaled INTEGER NOT NULL CHECK (typeof(quantity_scaled) = 'integer'),
    PRIMARY KEY (company_id, item_id)
) WITHOUT ROWID;

INSERT INTO inventory_levels (company_id, item_id, quantity_scaled)
SELECT company_id, item_id, sum(quantity_scaled) FROM inventory_movements GROUP BY company_id, item_id;

CREATE TRIGGER inventory_levels_insert AFTER INSERT ON inventory_movements
BEGIN
    INSERT INTO inventory_levels (company_id, item_id, quantity_scaled)
    VALUES (NEW.company_id, NEW.item_id, NEW.quantity_scaled)
    ON CONFLICT (company_id, item_id) DO UPDATE SET quantity_scaled = quantity_scaled + excluded.quantity_scaled;
END;

CREATE TRIGGER inventory_levels_delete AFTER DELETE ON inventory_movements
BEGIN
    UPDATE inventory_levels SET quantity_scaled = quantity_scaled - OLD.quantity_scaled
    WHERE company_id = OLD.company_id AND item_id = OLD.item_id;
END;

CREATE TRIGGER inventory_levels_update AFTER UPDATE OF company_id, item_id, quantity_scaled ON inventory_movements
BEGIN
    UPDATE inventory_levels SET quantity_scaled = quantity_scaled - OLD.quantity_scaled
    WHERE company_id = OLD.company_id AND item_id = OLD.item_id;
    INSERT INTO inventory_levels (company_id, item_id, quantity_scaled)
    VALUES (NEW.company_id, NEW.item_id, NEW.quantity_scaled)
    ON CONFLICT (company_id, item_id) DO UPDATE SET quantity_scaled = quantity_scaled + excluded.quantity_scaled;
END;

-- The latest movements of a company, newest first, without sorting the ledger.
CREATE INDEX idx_inventory_company_created ON inventory_movements (company_id, created_at DESC, id DESC);
