-- The payment and credit-note lists sorted by an amount, read in order from
-- the company's live rows of the archive state listed (the credit notes'
-- ties, newest first, in order for the descending sort).
CREATE INDEX idx_payments_list_amount ON payments (company_id, archived_at, amount_minor, payment_date, created_at)
WHERE deleted_at IS NULL;

CREATE INDEX idx_payments_list_unallocated
ON payments (company_id, archived_at, (amount_minor - allocated_minor), payment_date, created_at) WHERE deleted_at IS NULL;

CREATE INDEX idx_credit_notes_list_total ON credit_notes (company_id, archived_at, total_minor DESC, created_at DESC, id DESC)
WHERE deleted_at IS NULL;

CREATE INDEX idx_credit_notes_list_available
ON credit_notes (company_id, archived_at, available_minor DESC, created_at DESC, id DESC) WHERE deleted_at IS NULL;

-- The searched text of each payment (number, customer name and reference)
-- and of each credit note (number, customer name and reason), one per line.
-- A trigram index over it finds the rows that hold every three-character
-- piece of a search text; the list then checks the exact match on those
-- alone. Each row has an index row of its own with a stable number.
CREATE TABLE payment_search_rows (
    row_number INTEGER PRIMARY KEY,
    payment_id TEXT NOT NULL UNIQUE
);

CREATE VIRTUAL TABLE payment_search USING fts5(search_text, tokenize = 'trigram', detail = none);

INSERT INTO payment_search_rows (payment_id) SELECT id FROM payments ORDER BY rowid;

INSERT INTO payment_search (rowid, search_text)
SELECT r.row_number, coalesce(p.payment_number, '') || char(10) || coalesce(p.customer_name_snapshot, '') || char(10) ||
       coalesce(p.reference, '')
FROM payment_search_rows r JOIN payments p ON p.id = r.payment_id;

CREATE TRIGGER payment_search_after_insert AFTER INSERT ON payments BEGIN
    INSERT INTO payment_search_rows (payment_id) VALUES (new.id);
    INSERT INTO payment_search (rowid, search_text)
    SELECT row_number, coalesce(new.payment_number, '') || char(10) || coalesce(new.customer_name_snapshot, '') ||
           char(10) || coalesce(new.reference, '')
    FROM payment_search_rows WHERE payment_id = new.id;
END;

CREATE TRIGGER payment_search_after_update AFTER UPDATE OF id, payment_number, customer_name_snapshot, reference ON payments
WHEN old.id IS NOT new.id OR old.payment_number IS NOT new.payment_number
  OR old.customer_name_snapshot IS NOT new.customer_name_snapshot OR old.reference IS NOT new.reference
BEGIN
    DELETE FROM payment_search WHERE rowid = (SELECT row_number FROM payment_search_rows WHERE payment_id = old.id);
    UPDATE payment_search_rows SET payment_id = new.id WHERE payment_id = old.id;
    INSERT INTO payment_search (rowid, search_text)
    SELECT row_number, coalesce(new.payment_number, '') || char(10) || coalesce(new.customer_name_snapshot, '') ||
           char(10) || coalesce(new.reference, '')
    FROM payment_search_rows WHERE payment_id = new.id;
END;

CREATE TRIGGER payment_search_after_delete AFTER DELETE ON payments BEGIN
    DELETE FROM payment_search WHERE rowid = (SELECT row_number FROM payment_search_rows WHERE payment_id = old.id);
    DELETE FROM payment_search_rows WHERE payment_id = old.id;
END;

CREATE TABLE credit_note_search_rows (
    row_number INTEGER PRIMARY KEY,
    credit_note_id TEXT NOT NULL UNIQUE
);

CREATE VIRTUAL TABLE credit_note_search USING fts5(search_text, tokenize = 'trigram', detail = none);

INSERT INTO credit_note_search_rows (credit_note_id) SELECT id FROM credit_notes ORDER BY rowid;

INSERT INTO credit_note_search (rowid, search_text)
SELECT r.row_number, coalesce(c.credit_note_number, '') || char(10) || c.customer_name_snapshot || char(10) ||
       coalesce(c.reason, '')
FROM credit_note_search_rows r JOIN credit_notes c ON c.id = r.credit_note_id;

CREATE TRIGGER credit_note_search_after_insert AFTER INSERT ON credit_notes BEGIN
    INSERT INTO credit_note_search_rows (credit_note_id) VALUES (new.id);
    INSERT INTO credit_note_search (rowid, search_text)
    SELECT row_number, coalesce(new.credit_note_number, '') || char(10) || new.customer_name_snapshot || char(10) ||
           coalesce(new.reason, '')
    FROM credit_note_search_rows WHERE credit_note_id = new.id;
END;

CREATE TRIGGER credit_note_search_after_update
AFTER UPDATE OF id, credit_note_number, customer_name_snapshot, reason ON credit_notes
WHEN old.id IS NOT new.id OR old.credit_note_number IS NOT new.credit_note_number
  OR old.customer_name_snapshot IS NOT new.customer_name_snapshot OR old.reason IS NOT new.reason
BEGIN
    DELETE FROM credit_note_search WHERE rowid = (SELECT row_number FROM credit_note_search_rows WHERE credit_note_id = old.id);
    UPDATE credit_note_search_rows SET credit_note_id = new.id WHERE credit_note_id = old.id;
    INSERT INTO credit_note_search (rowid, search_text)
    SELECT row_number, coalesce(new.credit_note_number, '') || char(10) || new.customer_name_snapshot || char(10) ||
           coalesce(new.reason, '')
    FROM credit_note_search_rows WHERE credit_note_id = new.id;
END;

CREATE TRIGGER credit_note_search_after_delete AFTER DELETE ON credit_notes BEGIN
    DELETE FROM credit_note_search WHERE rowid = (SELECT row_number FROM credit_note_search_rows WHERE credit_note_id = old.id);
    DELETE FROM credit_note_search_rows WHERE credit_note_id = old.id;
END;
