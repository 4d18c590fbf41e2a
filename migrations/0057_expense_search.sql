-- The searched text of each expense, its description. A trigram index over
-- it finds the expenses whose description holds every three-character piece
-- of a search text; the list then checks the exact match on those alone
-- (the vendors' names are matched on the vendors themselves, which are few).
-- Each expense has an index row of its own with a stable number.
CREATE TABLE expense_search_rows (
    row_number INTEGER PRIMARY KEY,
    expense_id TEXT NOT NULL UNIQUE
);

CREATE VIRTUAL TABLE expense_search USING fts5(search_text, tokenize = 'trigram', detail = none);

INSERT INTO expense_search_rows (expense_id) SELECT id FROM expenses ORDER BY rowid;

INSERT INTO expense_search (rowid, search_text)
SELECT r.row_number, e.description FROM expense_search_rows r JOIN expenses e ON e.id = r.expense_id;

CREATE TRIGGER expense_search_after_insert AFTER INSERT ON expenses BEGIN
    INSERT INTO expense_search_rows (expense_id) VALUES (new.id);
    INSERT INTO expense_search (rowid, search_text)
    SELECT row_number, new.description FROM expense_search_rows WHERE expense_id = new.id;
END;

CREATE TRIGGER expense_search_after_update AFTER UPDATE OF id, description ON expenses
WHEN old.id IS NOT new.id OR old.description IS NOT new.description
BEGIN
    DELETE FROM expense_search WHERE rowid = (SELECT row_number FROM expense_search_rows WHERE expense_id = old.id);
    UPDATE expense_search_rows SET expense_id = new.id WHERE expense_id = old.id;
    INSERT INTO expense_search (rowid, search_text)
    SELECT row_number, new.description FROM expense_search_rows WHERE expense_id = new.id;
END;

CREATE TRIGGER expense_search_after_delete AFTER DELETE ON expenses BEGIN
    DELETE FROM expense_search WHERE rowid = (SELECT row_number FROM expense_search_rows WHERE expense_id = old.id);
    DELETE FROM expense_search_rows WHERE expense_id = old.id;
END;
