-- The unbilled work of every project, kept beside its time entries and
-- expenses: the seconds of its unbilled time entries (billable, not on an
-- invoice, not deleted; a running entry adds nothing until it has a
-- duration) and the amount with tax and the number of its unbilled expenses
-- (the same conditions). Triggers change it in the transaction of every
-- write to either table, so that the project list reads one row per project
-- instead of summing every entry behind it. A project without a row has
-- nothing unbilled. A sum that leaves the 64-bit range turns into a real
-- number and stays one (the sums have no declared type, so that a real is
-- never turned back into an integer): the list then sums that project's
-- entries instead.
CREATE TABLE project_unbilled (
    project_id TEXT PRIMARY KEY NOT NULL,
    seconds NOT NULL DEFAULT 0,
    expense_minor NOT NULL DEFAULT 0,
    expense_count INTEGER NOT NULL DEFAULT 0
) WITHOUT ROWID;

-- Filled as the triggers below fill it, one entry and one expense at a time.
INSERT INTO project_unbilled (project_id, seconds)
SELECT project_id, coalesce(duration_seconds, 0) FROM time_entries
WHERE is_billable = 1 AND invoice_id IS NULL AND deleted_at IS NULL
ON CONFLICT (project_id) DO UPDATE SET seconds = seconds + excluded.seconds;

INSERT INTO project_unbilled (project_id, expense_minor, expense_count)
SELECT project_id, amount_minor + tax_minor, 1 FROM expenses
WHERE project_id IS NOT NULL AND is_billable = 1 AND invoice_id IS NULL AND deleted_at IS NULL
ON CONFLICT (project_id) DO UPDATE SET expense_minor = expense_minor + excluded.expense_minor,
                                       expense_count = expense_count + 1;

CREATE TRIGGER project_unbilled_time_insert AFTER INSERT ON time_entries
WHEN new.is_billable = 1 AND new.invoice_id IS NULL AND new.deleted_at IS NULL
BEGIN
    INSERT INTO project_unbilled (project_id, seconds) VALUES (new.project_id, coalesce(new.duration_seconds, 0))
    ON CONFLICT (project_id) DO UPDATE SET seconds = seconds + excluded.seconds;
END;

CREATE TRIGGER project_unbilled_time_delete AFTER DELETE ON time_entries
WHEN old.is_billable = 1 AND old.invoice_id IS NULL AND old.deleted_at IS NULL
BEGIN
    UPDATE project_unbilled SET seconds = seconds - coalesce(old.duration_seconds, 0) WHERE project_id = old.project_id;
END;

CREATE TRIGGER project_unbilled_time_update
AFTER UPDATE OF project_id, duration_seconds, is_billable, invoice_id, deleted_at ON time_entries
WHEN (old.is_billable = 1 AND old.invoice_id IS NULL AND old.deleted_at IS NULL)
  OR (new.is_billable = 1 AND new.invoice_id IS NULL AND new.deleted_at IS NULL)
BEGIN
    UPDATE project_unbilled SET seconds = seconds - coalesce(old.duration_seconds, 0)
    WHERE project_id = old.project_id AND old.is_billable = 1 AND old.invoice_id IS NULL AND old.deleted_at IS NULL;
    INSERT INTO project_unbilled (project_id, seconds)
    SELECT new.project_id, coalesce(new.duration_seconds, 0)
    WHERE new.is_billable = 1 AND new.invoice_id IS NULL AND new.deleted_at IS NULL
    ON CONFLICT (project_id) DO UPDATE SET seconds = seconds + excluded.seconds;
END;

CREATE TRIGGER project_unbilled_expense_insert AFTER INSERT ON expenses
WHEN new.project_id IS NOT NULL AND new.is_billable = 1 AND new.invoice_id IS NULL AND new.deleted_at IS NULL
BEGIN
    INSERT INTO project_unbilled (project_id, expense_minor, expense_count)
    VALUES (new.project_id, new.amount_minor + new.tax_minor, 1)
    ON CONFLICT (project_id) DO UPDATE SET expense_minor = expense_minor + excluded.expense_minor,
                                           expense_count = expense_count + 1;
END;

CREATE TRIGGER project_unbilled_expense_delete AFTER DELETE ON expenses
WHEN old.project_id IS NOT NULL AND old.is_billable = 1 AND old.invoice_id IS NULL AND old.deleted_at IS NULL
BEGIN
    UPDATE project_unbilled SET expense_minor = expense_minor - (old.amount_minor + old.tax_minor),
                                expense_count = expense_count - 1
    WHERE project_id = old.project_id;
END;

CREATE TRIGGER project_unbilled_expense_update
AFTER UPDATE OF project_id, amount_minor, tax_minor, is_billable, invoice_id, deleted_at ON expenses
WHEN (old.project_id IS NOT NULL AND old.is_billable = 1 AND old.invoice_id IS NULL AND old.deleted_at IS NULL)
  OR (new.project_id IS NOT NULL AND new.is_billable = 1 AND new.invoice_id IS NULL AND new.deleted_at IS NULL)
BEGIN
    UPDATE project_unbilled SET expense_minor = expense_minor - (old.amount_minor + old.tax_minor),
                                expense_count = expense_count - 1
    WHERE project_id = old.project_id AND old.is_billable = 1 AND old.invoice_id IS NULL AND old.deleted_at IS NULL;
    INSERT INTO project_unbilled (project_id, expense_minor, expense_count)
    SELECT new.project_id, new.amount_minor + new.tax_minor, 1
    WHERE new.project_id IS NOT NULL AND new.is_billable = 1 AND new.invoice_id IS NULL AND new.deleted_at IS NULL
    ON CONFLICT (project_id) DO UPDATE SET expense_minor = expense_minor + excluded.expense_minor,
                                           expense_count = expense_count + 1;
END;
