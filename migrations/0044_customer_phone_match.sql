-- Finds a company's customers by their phone number with spaces, hyphens and
-- parentheses left out, as an import matches the rows of a file against the
-- stored customers, without reading every customer of the company per row.
CREATE INDEX idx_customers_company_phone_digits ON customers (company_id, replace(replace(replace(replace(phone, ' ', ''), '-', ''), '(', ''), ')', '')) WHERE deleted_at IS NULL;
