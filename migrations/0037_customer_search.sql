-- The customer list: its pages in order whatever the archive state (the
-- columns a page is picked by, so it reads no row it skips), its counts and
-- the company's currencies, the billing address of each row, and custom-field
-- filters.
DROP INDEX idx_customers_company_updated;

CREATE INDEX idx_customers_company_updated ON customers (company_id, updated_at DESC, id DESC, is_archived) WHERE deleted_at IS NULL;

CREATE INDEX idx_customers_company_currency ON customers (company_id, currency_code, is_archived, customer_type) WHERE deleted_at IS NULL;

CREATE INDEX idx_customer_addresses_customer ON customer_addresses (customer_id, address_type, is_primary DESC, created_at) WHERE deleted_at IS NULL;

CREATE INDEX idx_contact_variable_values_variable ON contact_variable_values (variable_id);

-- The business history of a customer, looked up by the customer alone.
CREATE INDEX idx_payments_customer ON payments (customer_id) WHERE deleted_at IS NULL;

CREATE INDEX idx_credit_notes_customer ON credit_notes (customer_id) WHERE deleted_at IS NULL;

CREATE INDEX idx_projects_customer ON projects (customer_id) WHERE deleted_at IS NULL;

CREATE INDEX idx_expenses_customer ON expenses (customer_id) WHERE deleted_at IS NULL;

CREATE INDEX idx_recurring_profiles_customer ON recurring_profiles (customer_id) WHERE deleted_at IS NULL;

-- The searched text of each customer: names, e-mail, phone, organisation,
-- job title and lead source, and the line, postal code and country of every
-- live address, one per line. A trigram index over it finds the customers
-- that hold every three-character piece of a search text; the list then
-- checks the exact match on those alone.
CREATE VIEW customer_search_source AS
SELECT c.id AS customer_id,
       c.first_name || char(10) || c.last_name || char(10) || c.display_name || char(10) ||
       coalesce(c.email, '') || char(10) || coalesce(c.phone, '') || char(10) || coalesce(c.company_name, '') ||
       char(10) || coalesce(c.job_title, '') || char(10) || coalesce(c.lead_source, '') || char(10) ||
       coalesce((SELECT group_concat(a.line_1 || char(10) || coalesce(a.postal_code, '') || char(10) ||
                                     coalesce(a.country_name, ''), char(10))
                 FROM customer_addresses a WHERE a.customer_id = c.id AND a.deleted_at IS NULL), '') AS search_text
FROM customers c;

-- The index's row of each customer (a stable number of its own).
CREATE TABLE customer_search_rows (
    row_number INTEGER PRIMARY KEY,
    customer_id TEXT NOT NULL UNIQUE
);

CREATE VIRTUAL TABLE customer_search USING fts5(search_text, tokenize = 'trigram', detail = none);

INSERT INTO customer_search_rows (customer_id) SELECT id FROM customers ORDER BY rowid;

INSERT INTO customer_search (rowid, search_text)
SELECT r.row_number, s.search_text FROM customer_search_rows r JOIN customer_search_source s ON s.customer_id = r.customer_id;

CREATE TRIGGER customer_search_after_customer_insert AFTER INSERT ON customers BEGIN
    INSERT INTO customer_search_rows (customer_id) VALUES (new.id);
    INSERT INTO customer_search (rowid, search_text)
    SELECT r.row_number, s.search_text FROM customer_search_rows r JOIN customer_search_source s ON s.customer_id = r.customer_id
    WHERE r.customer_id = new.id;
END;

CREATE TRIGGER customer_search_after_customer_update
AFTER UPDATE OF id, first_name, last_name, display_name, email, phone, company_name, job_title, lead_source ON customers BEGIN
    DELETE FROM customer_search WHERE rowid = (SELECT row_number FROM customer_search_rows WHERE customer_id = old.id);
    UPDATE customer_search_rows SET customer_id = new.id WHERE customer_id = old.id;
    INSERT INTO customer_search (rowid, search_text)
    SELECT r.row_number, s.search_text FROM customer_search_rows r JOIN customer_search_source s ON s.customer_id = r.customer_id
    WHERE r.customer_id = new.id;
END;

CREATE TRIGGER customer_search_after_customer_delete AFTER DELETE ON customers BEGIN
    DELETE FROM customer_search WHERE rowid = (SELECT row_number FROM customer_search_rows WHERE customer_id = old.id);
    DELETE FROM customer_search_rows WHERE customer_id = old.id;
END;

CREATE TRIGGER customer_search_after_address_insert AFTER INSERT ON customer_addresses BEGIN
    DELETE FROM customer_search WHERE rowid = (SELECT row_number FROM customer_search_rows WHERE customer_id = new.customer_id);
    INSERT INTO customer_search (rowid, search_text)
    SELECT r.row_number, s.search_text FROM customer_search_rows r JOIN customer_search_source s ON s.customer_id = r.customer_id
    WHERE r.customer_id = new.customer_id;
END;

CREATE TRIGGER customer_search_after_address_update
AFTER UPDATE OF customer_id, line_1, postal_code, country_name, deleted_at ON customer_addresses BEGIN
    DELETE FROM customer_search WHERE rowid IN (SELECT row_number FROM customer_search_rows WHERE customer_id IN (old.customer_id, new.customer_id));
    INSERT INTO customer_search (rowid, search_text)
    SELECT r.row_number, s.search_text FROM customer_search_rows r JOIN customer_search_source s ON s.customer_id = r.customer_id
    WHERE r.customer_id IN (old.customer_id, new.customer_id);
END;

CREATE TRIGGER customer_search_after_address_delete AFTER DELETE ON customer_addresses BEGIN
    DELETE FROM customer_search WHERE rowid = (SELECT row_number FROM customer_search_rows WHERE customer_id = old.customer_id);
    INSERT INTO customer_search (rowid, search_text)
    SELECT r.row_number, s.search_text FROM customer_search_rows r JOIN customer_search_source s ON s.customer_id = r.customer_id
    WHERE r.customer_id = old.customer_id;
END;
