-- The payment list's total without a search, without a count over every
-- payment of the company: the number of live (not deleted) payments of each
-- company by archive mark, status and method, kept by triggers within the
-- writer's own transaction. Rows whose count falls to zero stay.
CREATE TABLE payment_list_counts (
    company_id TEXT NOT NULL,
    archived INTEGER NOT NULL,
    status TEXT NOT NULL,
    method TEXT NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY (company_id, archived, status, method)
) WITHOUT ROWID;

INSERT INTO payment_list_counts (company_id, archived, status, method, count)
SELECT company_id, archived_at IS NOT NULL, status, method, COUNT(*) FROM payments WHERE deleted_at IS NULL
GROUP BY company_id, archived_at IS NOT NULL, status, method;

CREATE TRIGGER payment_list_counts_insert AFTER INSERT ON payments WHEN new.deleted_at IS NULL BEGIN
    INSERT INTO payment_list_counts (company_id, archived, status, method, count)
    VALUES (new.company_id, new.archived_at IS NOT NULL, new.status, new.method, 1)
    ON CONFLICT (company_id, archived, status, method) DO UPDATE SET count = count + 1;
END;

CREATE TRIGGER payment_list_counts_delete AFTER DELETE ON payments WHEN old.deleted_at IS NULL BEGIN
    UPDATE payment_list_counts SET count = count - 1
    WHERE company_id = old.company_id AND archived = (old.archived_at IS NOT NULL) AND status = old.status
      AND method = old.method;
END;

CREATE TRIGGER payment_list_counts_update AFTER UPDATE OF company_id, status, method, archived_at, deleted_at ON payments
WHEN old.company_id IS NOT new.company_id OR old.status IS NOT new.status OR old.method IS NOT new.method
  OR (old.archived_at IS NULL) <> (new.archived_at IS NULL) OR (old.deleted_at IS NULL) <> (new.deleted_at IS NULL)
BEGIN
    UPDATE payment_list_counts SET count = count - 1
    WHERE old.deleted_at IS NULL AND company_id = old.company_id AND archived = (old.archived_at IS NOT NULL)
      AND status = old.status AND method = old.method;
    INSERT INTO payment_list_counts (company_id, archived, status, method, count)
    SELECT new.company_id, new.archived_at IS NOT NULL, new.status, new.method, 1 WHERE new.deleted_at IS NULL
    ON CONFLICT (company_id, archived, status, method) DO UPDATE SET count = count + 1;
END;
