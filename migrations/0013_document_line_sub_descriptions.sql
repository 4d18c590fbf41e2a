ALTER TABLE quote_items ADD COLUMN sub_description_snapshot TEXT;

ALTER TABLE invoice_items ADD COLUMN sub_description_snapshot TEXT;
