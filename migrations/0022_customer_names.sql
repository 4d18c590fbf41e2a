ALTER TABLE customers ADD COLUMN first_name TEXT NOT NULL DEFAULT '';
ALTER TABLE customers ADD COLUMN last_name TEXT NOT NULL DEFAULT '';

UPDATE customers SET first_name = display_name WHERE trim(first_name) = '';

CREATE INDEX idx_customers_company_first_last_name ON customers (company_id, first_name COLLATE NOCASE, last_name COLLATE NOCASE) WHERE deleted_at IS NULL;
