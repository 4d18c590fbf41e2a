-- The item list's total with a type or category filter without reading every
-- item of the company: the number of listed items (live, and not the item
-- row of a product variant) of each company by active mark, effective
-- product type (the product document's type, else the item's own) and
-- category ('' for none), kept by triggers within the writer's own
-- transaction. Rows whose count falls to zero stay.
--
-- An item's key depends on its own row, on its product document and on the
-- variant rows naming it; every write of those takes the item's key out of
-- the counts before the row changes and puts the key it then has back after,
-- so the triggers agree with the list however a write moves an item. (The
-- step's triggers are the newest on items, so they run before the older
-- ones that set a new service's product type, which then move it.)
CREATE VIEW item_list_keys AS
SELECT i.id AS item_id, i.company_id, i.is_active AS active,
       coalesce((SELECT json_extract(pc.payload_json, '$.productType') FROM product_catalog pc
                 WHERE pc.item_id = i.id AND json_valid(pc.payload_json)), i.product_type) AS product_type,
       coalesce(i.category_id, '') AS category_id
FROM items i
WHERE i.deleted_at IS NULL
  AND NOT EXISTS (SELECT 1 FROM product_variants pv WHERE pv.item_id = i.id AND pv.item_id <> pv.product_id);

-- product_type is left without a declared type, so that a document's type is
-- compared as the list compares it.
CREATE TABLE item_list_filter_counts (
    company_id TEXT NOT NULL,
    active INTEGER NOT NULL,
    product_type NOT NULL,
    category_id TEXT NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY (company_id, active, product_type, category_id)
) WITHOUT ROWID;

INSERT INTO item_list_filter_counts (company_id, active, product_type, category_id, count)
SELECT company_id, active, product_type, category_id, COUNT(*) FROM item_list_keys
GROUP BY company_id, active, product_type, category_id;

CREATE TRIGGER item_list_filter_counts_item_before_insert BEFORE INSERT ON items BEGIN
    UPDATE item_list_filter_counts SET count = count - 1
    WHERE (company_id, active, product_type, category_id) IN
          (SELECT company_id, active, product_type, category_id FROM item_list_keys WHERE item_id = new.id);
END;

CREATE TRIGGER item_list_filter_counts_item_after_insert AFTER INSERT ON items BEGIN
    INSERT INTO item_list_filter_counts (company_id, active, product_type, category_id, count)
    SELECT company_id, active, product_type, category_id, 1 FROM item_list_keys WHERE item_id = new.id
    ON CONFLICT (company_id, active, product_type, category_id) DO UPDATE SET count = count + 1;
END;

CREATE TRIGGER item_list_filter_counts_item_before_update
BEFORE UPDATE OF id, company_id, is_active, deleted_at, product_type, category_id ON items
WHEN old.id IS NOT new.id OR old.company_id IS NOT new.company_id OR old.is_active IS NOT new.is_active
  OR old.deleted_at IS NOT new.deleted_at OR old.product_type IS NOT new.product_type
  OR old.category_id IS NOT new.category_id
BEGIN
    UPDATE item_list_filter_counts SET count = count - 1
    WHERE (company_id, active, product_type, category_id) IN
          (SELECT company_id, active, product_type, category_id FROM item_list_keys WHERE item_id = old.id);
END;

CREATE TRIGGER item_list_filter_counts_item_after_update
AFTER UPDATE OF id, company_id, is_active, deleted_at, product_type, category_id ON items
WHEN old.id IS NOT new.id OR old.company_id IS NOT new.company_id OR old.is_active IS NOT new.is_active
  OR old.deleted_at IS NOT new.deleted_at OR old.product_type IS NOT new.product_type
  OR old.category_id IS NOT new.category_id
BEGIN
    INSERT INTO item_list_filter_counts (company_id, active, product_type, category_id, count)
    SELECT company_id, active, product_type, category_id, 1 FROM item_list_keys WHERE item_id = new.id
    ON CONFLICT (company_id, active, product_type, category_id) DO UPDATE SET count = count + 1;
END;

CREATE TRIGGER item_list_filter_counts_item_delete BEFORE DELETE ON items BEGIN
    UPDATE item_list_filter_counts SET count = count - 1
    WHERE (company_id, active, product_type, category_id) IN
          (SELECT company_id, active, product_type, category_id FROM item_list_keys WHERE item_id = old.id);
END;

-- The product document of an item gives its type.
CREATE TRIGGER item_list_filter_counts_product_before_insert BEFORE INSERT ON product_catalog BEGIN
    UPDATE item_list_filter_counts SET count = count - 1
    WHERE (company_id, active, product_type, category_id) IN
          (SELECT company_id, active, product_type, category_id FROM item_list_keys WHERE item_id = new.item_id);
END;

CREATE TRIGGER item_list_filter_counts_product_after_insert AFTER INSERT ON product_catalog BEGIN
    INSERT INTO item_list_filter_counts (company_id, active, product_type, category_id, count)
    SELECT company_id, active, product_type, category_id, 1 FROM item_list_keys WHERE item_id = new.item_id
    ON CONFLICT (company_id, active, product_type, category_id) DO UPDATE SET count = count + 1;
END;

CREATE TRIGGER item_list_filter_counts_product_before_update BEFORE UPDATE OF item_id, payload_json ON product_catalog
WHEN old.item_id IS NOT new.item_id OR old.payload_json IS NOT new.payload_json
BEGIN
    UPDATE item_list_filter_counts SET count = count - 1
    WHERE (company_id, active, product_type, category_id) IN
          (SELECT company_id, active, product_type, category_id FROM item_list_keys WHERE item_id = old.item_id);
    UPDATE item_list_filter_counts SET count = count - 1
    WHERE new.item_id IS NOT old.item_id AND (company_id, active, product_type, category_id) IN
          (SELECT company_id, active, product_type, category_id FROM item_list_keys WHERE item_id = new.item_id);
END;

CREATE TRIGGER item_list_filter_counts_product_after_update AFTER UPDATE OF item_id, payload_json ON product_catalog
WHEN old.item_id IS NOT new.item_id OR old.payload_json IS NOT new.payload_json
BEGIN
    INSERT INTO item_list_filter_counts (company_id, active, product_type, category_id, count)
    SELECT company_id, active, product_type, category_id, 1 FROM item_list_keys WHERE item_id = old.item_id
    ON CONFLICT (company_id, active, product_type, category_id) DO UPDATE SET count = count + 1;
    INSERT INTO item_list_filter_counts (company_id, active, product_type, category_id, count)
    SELECT company_id, active, product_type, category_id, 1 FROM item_list_keys
    WHERE new.item_id IS NOT old.item_id AND item_id = new.item_id
    ON CONFLICT (company_id, active, product_type, category_id) DO UPDATE SET count = count + 1;
END;

CREATE TRIGGER item_list_filter_counts_product_before_delete BEFORE DELETE ON product_catalog BEGIN
    UPDATE item_list_filter_counts SET count = count - 1
    WHERE (company_id, active, product_type, category_id) IN
          (SELECT company_id, active, product_type, category_id FROM item_list_keys WHERE item_id = old.item_id);
END;

CREATE TRIGGER item_list_filter_counts_product_after_delete AFTER DELETE ON product_catalog BEGIN
    INSERT INTO item_list_filter_counts (company_id, active, product_type, category_id, count)
    SELECT company_id, active, product_type, category_id, 1 FROM item_list_keys WHERE item_id = old.item_id
    ON CONFLICT (company_id, active, product_type, category_id) DO UPDATE SET count = count + 1;
END;

-- A variant row naming an item other than its product takes that item out
-- of the list.
CREATE TRIGGER item_list_filter_counts_variant_before_insert BEFORE INSERT ON product_variants BEGIN
    UPDATE item_list_filter_counts SET count = count - 1
    WHERE (company_id, active, product_type, category_id) IN
          (SELECT company_id, active, product_type, category_id FROM item_list_keys WHERE item_id = new.item_id);
END;

CREATE TRIGGER item_list_filter_counts_variant_after_insert AFTER INSERT ON product_variants BEGIN
    INSERT INTO item_list_filter_counts (company_id, active, product_type, category_id, count)
    SELECT company_id, active, product_type, category_id, 1 FROM item_list_keys WHERE item_id = new.item_id
    ON CONFLICT (company_id, active, product_type, category_id) DO UPDATE SET count = count + 1;
END;

CREATE TRIGGER item_list_filter_counts_variant_before_update BEFORE UPDATE OF item_id, product_id ON product_variants
WHEN old.item_id IS NOT new.item_id OR old.product_id IS NOT new.product_id
BEGIN
    UPDATE item_list_filter_counts SET count = count - 1
    WHERE (company_id, active, product_type, category_id) IN
          (SELECT company_id, active, product_type, category_id FROM item_list_keys WHERE item_id = old.item_id);
    UPDATE item_list_filter_counts SET count = count - 1
    WHERE new.item_id IS NOT old.item_id AND (company_id, active, product_type, category_id) IN
          (SELECT company_id, active, product_type, category_id FROM item_list_keys WHERE item_id = new.item_id);
END;

CREATE TRIGGER item_list_filter_counts_variant_after_update AFTER UPDATE OF item_id, product_id ON product_variants
WHEN old.item_id IS NOT new.item_id OR old.product_id IS NOT new.product_id
BEGIN
    INSERT INTO item_list_filter_counts (company_id, active, product_type, category_id, count)
    SELECT company_id, active, product_type, category_id, 1 FROM item_list_keys WHERE item_id = old.item_id
    ON CONFLICT (company_id, active, product_type, category_id) DO UPDATE SET count = count + 1;
    INSERT INTO item_list_filter_counts (company_id, active, product_type, category_id, count)
    SELECT company_id, active, product_type, category_id, 1 FROM item_list_keys
    WHERE new.item_id IS NOT old.item_id AND item_id = new.item_id
    ON CONFLICT (company_id, active, product_type, category_id) DO UPDATE SET count = count + 1;
END;

CREATE TRIGGER item_list_filter_counts_variant_before_delete BEFORE DELETE ON product_variants BEGIN
    UPDATE item_list_filter_counts SET count = count - 1
    WHERE (company_id, active, product_type, category_id) IN
          (SELECT company_id, active, product_type, category_id FROM item_list_keys WHERE item_id = old.item_id);
END;

CREATE TRIGGER item_list_filter_counts_variant_after_delete AFTER DELETE ON product_variants BEGIN
    INSERT INTO item_list_filter_counts (company_id, active, product_type, category_id, count)
    SELECT company_id, active, product_type, category_id, 1 FROM item_list_keys WHERE item_id = old.item_id
    ON CONFLICT (company_id, active, product_type, category_id) DO UPDATE SET count = count + 1;
END;
