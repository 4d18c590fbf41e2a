-- The item list without reading every item of the company.
--
-- Its total without a filter: the number of live (not deleted) items of each
-- company by active mark, leaving out the item rows of product variants,
-- kept by triggers within the writer's own transaction. An item is a
-- variant's row while a product_variants row names it as an item other than
-- its product, so the triggers of both tables keep the count. Rows whose
-- count falls to zero stay.
CREATE TABLE item_list_counts (
    company_id TEXT NOT NULL,
    active INTEGER NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY (company_id, active)
) WITHOUT ROWID;

INSERT INTO item_list_counts (company_id, active, count)
SELECT i.company_id, i.is_active, COUNT(*) FROM items i
WHERE i.deleted_at IS NULL
  AND NOT EXISTS (SELECT 1 FROM product_variants pv WHERE pv.item_id = i.id AND pv.item_id <> pv.product_id)
GROUP BY i.company_id, i.is_active;

CREATE TRIGGER item_list_counts_item_insert AFTER INSERT ON items
WHEN new.deleted_at IS NULL
  AND NOT EXISTS (SELECT 1 FROM product_variants pv WHERE pv.item_id = new.id AND pv.item_id <> pv.product_id)
BEGIN
    INSERT INTO item_list_counts (company_id, active, count) VALUES (new.company_id, new.is_active, 1)
    ON CONFLICT (company_id, active) DO UPDATE SET count = count + 1;
END;

CREATE TRIGGER item_list_counts_item_delete AFTER DELETE ON items
WHEN old.deleted_at IS NULL
  AND NOT EXISTS (SELECT 1 FROM product_variants pv WHERE pv.item_id = old.id AND pv.item_id <> pv.product_id)
BEGIN
    UPDATE item_list_counts SET count = count - 1 WHERE company_id = old.company_id AND active = old.is_active;
END;

CREATE TRIGGER item_list_counts_item_update AFTER UPDATE OF id, company_id, is_active, deleted_at ON items
WHEN old.id IS NOT new.id OR old.company_id IS NOT new.company_id OR old.is_active IS NOT new.is_active
  OR (old.deleted_at IS NULL) <> (new.deleted_at IS NULL)
BEGIN
    UPDATE item_list_counts SET count = count - 1
    WHERE old.deleted_at IS NULL AND company_id = old.company_id AND active = old.is_active
      AND NOT EXISTS (SELECT 1 FROM product_variants pv WHERE pv.item_id = old.id AND pv.item_id <> pv.product_id);
    INSERT INTO item_list_counts (company_id, active, count)
    SELECT new.company_id, new.is_active, 1
    WHERE new.deleted_at IS NULL
      AND NOT EXISTS (SELECT 1 FROM product_variants pv WHERE pv.item_id = new.id AND pv.item_id <> pv.product_id)
    ON CONFLICT (company_id, active) DO UPDATE SET count = count + 1;
END;

-- A variant row that names an item other than its product takes that item
-- out of the list while it stays (an item is named by one variant row at
-- most).
CREATE TRIGGER item_list_counts_variant_insert AFTER INSERT ON product_variants
WHEN new.item_id <> new.product_id
BEGIN
    UPDATE item_list_counts SET count = count - 1
    WHERE (company_id, active) IN (SELECT company_id, is_active FROM items WHERE id = new.item_id AND deleted_at IS NULL);
END;

CREATE TRIGGER item_list_counts_variant_delete AFTER DELETE ON product_variants
WHEN old.item_id <> old.product_id
BEGIN
    INSERT INTO item_list_counts (company_id, active, count)
    SELECT company_id, is_active, 1 FROM items WHERE id = old.item_id AND deleted_at IS NULL
    ON CONFLICT (company_id, active) DO UPDATE SET count = count + 1;
END;

CREATE TRIGGER item_list_counts_variant_update AFTER UPDATE OF item_id, product_id ON product_variants
WHEN old.item_id IS NOT new.item_id OR old.product_id IS NOT new.product_id
BEGIN
    INSERT INTO item_list_counts (company_id, active, count)
    SELECT company_id, is_active, 1 FROM items WHERE old.item_id <> old.product_id AND id = old.item_id AND deleted_at IS NULL
    ON CONFLICT (company_id, active) DO UPDATE SET count = count + 1;
    UPDATE item_list_counts SET count = count - 1
    WHERE new.item_id <> new.product_id
      AND (company_id, active) IN (SELECT company_id, is_active FROM items WHERE id = new.item_id AND deleted_at IS NULL);
END;

-- The page sorted by name, read in order from the company's live items.
CREATE INDEX idx_items_company_lower_name ON items (company_id, lower(name), id DESC) WHERE deleted_at IS NULL;

-- The searched text of each item: name, SKU, description and the search text
-- of its product document, one per line. A trigram index over it finds the
-- items that hold every three-character piece of a search text; the list then
-- checks the exact match on those alone. Each item has an index row of its
-- own with a stable number.
CREATE VIEW item_search_source AS
SELECT i.id AS item_id,
       i.name || char(10) || coalesce(i.sku, '') || char(10) || coalesce(i.description, '') || char(10) ||
       coalesce((SELECT pc.search_text FROM product_catalog pc WHERE pc.item_id = i.id), '') AS search_text
FROM items i;

CREATE TABLE item_search_rows (
    row_number INTEGER PRIMARY KEY,
    item_id TEXT NOT NULL UNIQUE
);

CREATE VIRTUAL TABLE item_search USING fts5(search_text, tokenize = 'trigram', detail = none);

INSERT INTO item_search_rows (item_id) SELECT id FROM items ORDER BY rowid;

INSERT INTO item_search (rowid, search_text)
SELECT r.row_number, s.search_text FROM item_search_rows r JOIN item_search_source s ON s.item_id = r.item_id;

CREATE TRIGGER item_search_after_item_insert AFTER INSERT ON items BEGIN
    INSERT INTO item_search_rows (item_id) VALUES (new.id);
    INSERT INTO item_search (rowid, search_text)
    SELECT r.row_number, s.search_text FROM item_search_rows r JOIN item_search_source s ON s.item_id = r.item_id
    WHERE r.item_id = new.id;
END;

CREATE TRIGGER item_search_after_item_update AFTER UPDATE OF id, name, sku, description ON items
WHEN old.id IS NOT new.id OR old.name IS NOT new.name OR old.sku IS NOT new.sku OR old.description IS NOT new.description
BEGIN
    DELETE FROM item_search WHERE rowid = (SELECT row_number FROM item_search_rows WHERE item_id = old.id);
    UPDATE item_search_rows SET item_id = new.id WHERE item_id = old.id;
    INSERT INTO item_search (rowid, search_text)
    SELECT r.row_number, s.search_text FROM item_search_rows r JOIN item_search_source s ON s.item_id = r.item_id
    WHERE r.item_id = new.id;
END;

CREATE TRIGGER item_search_after_item_delete AFTER DELETE ON items BEGIN
    DELETE FROM item_search WHERE rowid = (SELECT row_number FROM item_search_rows WHERE item_id = old.id);
    DELETE FROM item_search_rows WHERE item_id = old.id;
END;

CREATE TRIGGER item_search_after_product_insert AFTER INSERT ON product_catalog BEGIN
    DELETE FROM item_search WHERE rowid = (SELECT row_number FROM item_search_rows WHERE item_id = new.item_id);
    INSERT INTO item_search (rowid, search_text)
    SELECT r.row_number, s.search_text FROM item_search_rows r JOIN item_search_source s ON s.item_id = r.item_id
    WHERE r.item_id = new.item_id;
END;

CREATE TRIGGER item_search_after_product_update AFTER UPDATE OF item_id, search_text ON product_catalog
WHEN old.item_id IS NOT new.item_id OR old.search_text IS NOT new.search_text
BEGIN
    DELETE FROM item_search WHERE rowid IN (SELECT row_number FROM item_search_rows WHERE item_id IN (old.item_id, new.item_id));
    INSERT INTO item_search (rowid, search_text)
    SELECT r.row_number, s.search_text FROM item_search_rows r JOIN item_search_source s ON s.item_id = r.item_id
    WHERE r.item_id IN (old.item_id, new.item_id);
END;

CREATE TRIGGER item_search_after_product_delete AFTER DELETE ON product_catalog BEGIN
    DELETE FROM item_search WHERE rowid = (SELECT row_number FROM item_search_rows WHERE item_id = old.item_id);
    INSERT INTO item_search (rowid, search_text)
    SELECT r.row_number, s.search_text FROM item_search_rows r JOIN item_search_source s ON s.item_id = r.item_id
    WHERE r.item_id = old.item_id;
END;
