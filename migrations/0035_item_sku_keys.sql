-- The SKU key of each item's SKU, stored with the SKU text it was computed
-- from, so that the duplicate-SKU test of an item save reads only the items
-- whose key is equal instead of every SKU of the company. A row whose
-- sku_key_source is not its sku (written before this step, or by a writer
-- that does not compute keys) has no valid key; the next item save of its
-- company computes it first, finding such rows through the second index.
ALTER TABLE items ADD COLUMN sku_key TEXT;
ALTER TABLE items ADD COLUMN sku_key_source TEXT;

CREATE INDEX idx_items_company_sku_key ON items (company_id, sku_key) WHERE sku_key IS NOT NULL;

CREATE INDEX idx_items_sku_key_stale ON items (company_id) WHERE sku IS NOT NULL AND sku_key_source IS NOT sku;
