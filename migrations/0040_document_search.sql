-- The searched text of each invoice (number, customer name and customer
-- reference) and of each quote (number and customer name), one per line. A
-- trigram index over it finds the documents that hold every three-character
-- piece of a search text; the list then checks the exact match on those
-- alone. Each document has an index row of its own with a stable number.
CREATE TABLE invoice_search_rows (
    row_number INTEGER PRIMARY KEY,
    invoice_id TEXT NOT NULL UNIQUE
);

CREATE VIRTUAL TABLE invoice_search USING fts5(search_text, tokenize = 'trigram', detail = none);

INSERT INTO invoice_search_rows (invoice_id) SELECT id FROM invoices ORDER BY rowid;

INSERT INTO invoice_search (rowid, search_text)
SELECT r.row_number, coalesce(i.invoice_number, '') || char(10) || i.customer_name_snapshot || char(10) ||
       coalesce(i.customer_reference, '')
FROM invoice_search_rows r JOIN invoices i ON i.id = r.invoice_id;

CREATE TRIGGER invoice_search_after_insert AFTER INSERT ON invoices BEGIN
    INSERT INTO invoice_search_rows (invoice_id) VALUES (new.id);
    INSERT INTO invoice_search (rowid, search_text)
    SELECT row_number, coalesce(new.invoice_number, '') || char(10) || new.customer_name_snapshot || char(10) ||
           coalesce(new.customer_reference, '')
    FROM invoice_search_rows WHERE invoice_id = new.id;
END;

CREATE TRIGGER invoice_search_after_update AFTER UPDATE OF id, invoice_number, customer_name_snapshot, customer_reference ON invoices
WHEN old.id IS NOT new.id OR old.invoice_number IS NOT new.invoice_number
  OR old.customer_name_snapshot IS NOT new.customer_name_snapshot OR old.customer_reference IS NOT new.customer_reference
BEGIN
    DELETE FROM invoice_search WHERE rowid = (SELECT row_number FROM invoice_search_rows WHERE invoice_id = old.id);
    UPDATE invoice_search_rows SET invoice_id = new.id WHERE invoice_id = old.id;
    INSERT INTO invoice_search (rowid, search_text)
    SELECT row_number, coalesce(new.invoice_number, '') || char(10) || new.customer_name_snapshot || char(10) ||
           coalesce(new.customer_reference, '')
    FROM invoice_search_rows WHERE invoice_id = new.id;
END;

CREATE TRIGGER invoice_search_after_delete AFTER DELETE ON invoices BEGIN
    DELETE FROM invoice_search WHERE rowid = (SELECT row_number FROM invoice_search_rows WHERE invoice_id = old.id);
    DELETE FROM invoice_search_rows WHERE invoice_id = old.id;
END;

CREATE TABLE quote_search_rows (
    row_number INTEGER PRIMARY KEY,
    quote_id TEXT NOT NULL UNIQUE
);

CREATE VIRTUAL TABLE quote_search USING fts5(search_text, tokenize = 'trigram', detail = none);

INSERT INTO quote_search_rows (quote_id) SELECT id FROM quotes ORDER BY rowid;

INSERT INTO quote_search (rowid, search_text)
SELECT r.row_number, coalesce(q.quote_number, '') || char(10) || q.customer_name_snapshot
FROM quote_search_rows r JOIN quotes q ON q.id = r.quote_id;

CREATE TRIGGER quote_search_after_insert AFTER INSERT ON quotes BEGIN
    INSERT INTO quote_search_rows (quote_id) VALUES (new.id);
    INSERT INTO quote_search (rowid, search_text)
    SELECT row_number, coalesce(new.quote_number, '') || char(10) || new.customer_name_snapshot
    FROM quote_search_rows WHERE quote_id = new.id;
END;

CREATE TRIGGER quote_search_after_update AFTER UPDATE OF id, quote_number, customer_name_snapshot ON quotes
WHEN old.id IS NOT new.id OR old.quote_number IS NOT new.quote_number
  OR old.customer_name_snapshot IS NOT new.customer_name_snapshot
BEGIN
    DELETE FROM quote_search WHERE rowid = (SELECT row_number FROM quote_search_rows WHERE quote_id = old.id);
    UPDATE quote_search_rows SET quote_id = new.id WHERE quote_id = old.id;
    INSERT INTO quote_search (rowid, search_text)
    SELECT row_number, coalesce(new.quote_number, '') || char(10) || new.customer_name_snapshot
    FROM quote_search_rows WHERE quote_id = new.id;
END;

CREATE TRIGGER quote_search_after_delete AFTER DELETE ON quotes BEGIN
    DELETE FROM quote_search WHERE rowid = (SELECT row_number FROM quote_search_rows WHERE quote_id = old.id);
    DELETE FROM quote_search_rows WHERE quote_id = old.id;
END;
