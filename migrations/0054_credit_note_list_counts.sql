-- The credit-note list's total without a search, without a count over every
-- credit note of the company: the number of live (not deleted) credit notes
-- of each company by archive mark and status, kept by triggers within the
-- writer's own transaction. Rows whose count falls to zero stay.
CREATE TABLE credit_note_list_counts (
    company_id TEXT NOT NULL,
    archived INTEGER NOT NULL,
    status TEXT NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY (company_id, archived, status)
) WITHOUT ROWID;

INSERT INTO credit_note_list_counts (company_id, archived, status, count)
SELECT company_id, archived_at IS NOT NULL, status, COUNT(*) FROM credit_notes WHERE deleted_at IS NULL
GROUP BY company_id, archived_at IS NOT NULL, status;

CREATE TRIGGER credit_note_list_counts_insert AFTER INSERT ON credit_notes WHEN new.deleted_at IS NULL BEGIN
    INSERT INTO credit_note_list_counts (company_id, archived, status, count)
    VALUES (new.company_id, new.archived_at IS NOT NULL, new.status, 1)
    ON CONFLICT (company_id, archived, status) DO UPDATE SET count = count + 1;
END;

CREATE TRIGGER credit_note_list_counts_delete AFTER DELETE ON credit_notes WHEN old.deleted_at IS NULL BEGIN
    UPDATE credit_note_list_counts SET count = count - 1
    WHERE company_id = old.company_id AND archived = (old.archived_at IS NOT NULL) AND status = old.status;
END;

CREATE TRIGGER credit_note_list_counts_update AFTER UPDATE OF company_id, status, archived_at, deleted_at ON credit_notes
WHEN old.company_id IS NOT new.company_id OR old.status IS NOT new.status
  OR (old.archived_at IS NULL) <> (new.archived_at IS NULL) OR (old.deleted_at IS NULL) <> (new.deleted_at IS NULL)
BEGIN
    UPDATE credit_note_list_counts SET count = count - 1
    WHERE old.deleted_at IS NULL AND company_id = old.company_id AND archived = (old.archived_at IS NOT NULL)
      AND status = old.status;
    INSERT INTO credit_note_list_counts (company_id, archived, status, count)
    SELECT new.company_id, new.archived_at IS NOT NULL, new.status, 1 WHERE new.deleted_at IS NULL
    ON CONFLICT (company_id, archived, status) DO UPDATE SET count = count + 1;
END;
