-- The totals of the document list without a count over every document: the
-- number of live (not deleted) invoices and quotes of each company by archive
-- state and stored status, kept by triggers within the writer's own
-- transaction. Rows whose count falls to zero stay.
CREATE TABLE document_list_counts (
    company_id TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('invoice', 'quote')),
    archived INTEGER NOT NULL CHECK (archived IN (0, 1)),
    status TEXT NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY (company_id, kind, archived, status)
) WITHOUT ROWID;

INSERT INTO document_list_counts (company_id, kind, archived, status, count)
SELECT company_id, 'invoice', archived_at IS NOT NULL, status, COUNT(*) FROM invoices WHERE deleted_at IS NULL
GROUP BY company_id, archived_at IS NOT NULL, status;

INSERT INTO document_list_counts (company_id, kind, archived, status, count)
SELECT company_id, 'quote', archived_at IS NOT NULL, status, COUNT(*) FROM quotes WHERE deleted_at IS NULL
GROUP BY company_id, archived_at IS NOT NULL, status;

CREATE TRIGGER document_list_counts_invoice_insert AFTER INSERT ON invoices WHEN new.deleted_at IS NULL BEGIN
    INSERT INTO document_list_counts (company_id, kind, archived, status, count)
    VALUES (new.company_id, 'invoice', new.archived_at IS NOT NULL, new.status, 1)
    ON CONFLICT (company_id, kind, archived, status) DO UPDATE SET count = count + 1;
END;

CREATE TRIGGER document_list_counts_invoice_delete AFTER DELETE ON invoices WHEN old.deleted_at IS NULL BEGIN
    UPDATE document_list_counts SET count = count - 1
    WHERE company_id = old.company_id AND kind = 'invoice' AND archived = (old.archived_at IS NOT NULL)
      AND status = old.status;
END;

CREATE TRIGGER document_list_counts_invoice_update AFTER UPDATE OF company_id, status, archived_at, deleted_at ON invoices
WHEN old.company_id IS NOT new.company_id OR old.status IS NOT new.status
  OR (old.archived_at IS NULL) <> (new.archived_at IS NULL) OR (old.deleted_at IS NULL) <> (new.deleted_at IS NULL)
BEGIN
    UPDATE document_list_counts SET count = count - 1
    WHERE old.deleted_at IS NULL AND company_id = old.company_id AND kind = 'invoice'
      AND archived = (old.archived_at IS NOT NULL) AND status = old.status;
    INSERT INTO document_list_counts (company_id, kind, archived, status, count)
    SELECT new.company_id, 'invoice', new.archived_at IS NOT NULL, new.status, 1 WHERE new.deleted_at IS NULL
    ON CONFLICT (company_id, kind, archived, status) DO UPDATE SET count = count + 1;
END;

CREATE TRIGGER document_list_counts_quote_insert AFTER INSERT ON quotes WHEN new.deleted_at IS NULL BEGIN
    INSERT INTO document_list_counts (company_id, kind, archived, status, count)
    VALUES (new.company_id, 'quote', new.archived_at IS NOT NULL, new.status, 1)
    ON CONFLICT (company_id, kind, archived, status) DO UPDATE SET count = count + 1;
END;

CREATE TRIGGER document_list_counts_quote_delete AFTER DELETE ON quotes WHEN old.deleted_at IS NULL BEGIN
    UPDATE document_list_counts SET count = count - 1
    WHERE company_id = old.company_id AND kind = 'quote' AND archived = (old.archived_at IS NOT NULL)
      AND status = old.status;
END;

CREATE TRIGGER document_list_counts_quote_update AFTER UPDATE OF company_id, status, archived_at, deleted_at ON quotes
WHEN old.company_id IS NOT new.company_id OR old.status IS NOT new.status
  OR (old.archived_at IS NULL) <> (new.archived_at IS NULL) OR (old.deleted_at IS NULL) <> (new.deleted_at IS NULL)
BEGIN
    UPDATE document_list_counts SET count = count - 1
    WHERE old.deleted_at IS NULL AND company_id = old.company_id AND kind = 'quote'
      AND archived = (old.archived_at IS NOT NULL) AND status = old.status;
    INSERT INTO document_list_counts (company_id, kind, archived, status, count)
    SELECT new.company_id, 'quote', new.archived_at IS NOT NULL, new.status, 1 WHERE new.deleted_at IS NULL
    ON CONFLICT (company_id, kind, archived, status) DO UPDATE SET count = count + 1;
END;

-- The documents that read as overdue or expired without being stored so,
-- counted by the archive state and the date they passed.
CREATE INDEX idx_invoices_list_past_due ON invoices (company_id, archived_at, due_date)
WHERE deleted_at IS NULL AND status IN ('issued', 'partially_paid') AND balance_minor > 0;

CREATE INDEX idx_quotes_list_past_expiry ON quotes (company_id, archived_at, expiry_date)
WHERE deleted_at IS NULL AND status = 'issued';
