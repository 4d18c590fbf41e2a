-- The dashboard's figures without a sum over every invoice, payment and
-- expense: the amounts of each company's live (not deleted) rows by currency,
-- kind, stored status and month, kept by triggers within the writer's own
-- transaction. Invoices are kept by their issue month ("%Y-%m" of the issue
-- date, '' when it has none) with their totals and balances; payments by
-- status with their amounts; expenses (status '', month '') with their
-- amounts and tax. Rows whose sums fall to zero stay.
--
-- The sums are exact 64-bit integers. A sum that once leaves that range
-- turns into a floating-point value (as SQLite's arithmetic does) and stays
-- one, since the columns have no type that would turn it back into an
-- integer: its readers see that it is no longer exact and sum the rows
-- themselves.
CREATE TABLE dashboard_sums (
    company_id TEXT NOT NULL,
    currency_code TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('invoice', 'payment', 'expense')),
    status TEXT NOT NULL,
    month TEXT NOT NULL,
    amount NOT NULL,
    balance NOT NULL,
    PRIMARY KEY (company_id, currency_code, kind, month, status)
) WITHOUT ROWID;

-- Filled row by row with the triggers' own additions, so that the sums are
-- what the triggers would have kept.
INSERT INTO dashboard_sums (company_id, currency_code, kind, status, month, amount, balance)
SELECT company_id, currency_code, 'invoice', status, COALESCE(strftime('%Y-%m', issue_date), ''), total_minor,
       balance_minor
FROM invoices WHERE deleted_at IS NULL
ON CONFLICT (company_id, currency_code, kind, month, status)
DO UPDATE SET amount = amount + excluded.amount, balance = balance + excluded.balance;

INSERT INTO dashboard_sums (company_id, currency_code, kind, status, month, amount, balance)
SELECT company_id, currency_code, 'payment', status, '', amount_minor, 0 FROM payments WHERE deleted_at IS NULL
ON CONFLICT (company_id, currency_code, kind, month, status) DO UPDATE SET amount = amount + excluded.amount;

INSERT INTO dashboard_sums (company_id, currency_code, kind, status, month, amount, balance)
SELECT company_id, currency_code, 'expense', '', '', amount_minor + tax_minor, 0 FROM expenses WHERE deleted_at IS NULL
ON CONFLICT (company_id, currency_code, kind, month, status) DO UPDATE SET amount = amount + excluded.amount;

CREATE TRIGGER dashboard_sums_invoice_insert AFTER INSERT ON invoices WHEN new.deleted_at IS NULL BEGIN
    INSERT INTO dashboard_sums (company_id, currency_code, kind, status, month, amount, balance)
    VALUES (new.company_id, new.currency_code, 'invoice', new.status,
            COALESCE(strftime('%Y-%m', new.issue_date), ''), new.total_minor, new.balance_minor)
    ON CONFLICT (company_id, currency_code, kind, month, status)
    DO UPDATE SET amount = amount + excluded.amount, balance = balance + excluded.balance;
END;

CREATE TRIGGER dashboard_sums_invoice_delete AFTER DELETE ON invoices WHEN old.deleted_at IS NULL BEGIN
    UPDATE dashboard_sums SET amount = amount - old.total_minor, balance = balance - old.balance_minor
    WHERE company_id = old.company_id AND currency_code = old.currency_code AND kind = 'invoice'
      AND status = old.status AND month = COALESCE(strftime('%Y-%m', old.issue_date), '');
END;

CREATE TRIGGER dashboard_sums_invoice_update
AFTER UPDATE OF company_id, currency_code, status, issue_date, total_minor, balance_minor, deleted_at ON invoices
WHEN old.company_id IS NOT new.company_id OR old.currency_code IS NOT new.currency_code
  OR old.status IS NOT new.status OR old.issue_date IS NOT new.issue_date
  OR old.total_minor IS NOT new.total_minor OR old.balance_minor IS NOT new.balance_minor
  OR (old.deleted_at IS NULL) <> (new.deleted_at IS NULL)
BEGIN
    UPDATE dashboard_sums SET amount = amount - old.total_minor, balance = balance - old.balance_minor
    WHERE old.deleted_at IS NULL AND company_id = old.company_id AND currency_code = old.currency_code
      AND kind = 'invoice' AND status = old.status AND month = COALESCE(strftime('%Y-%m', old.issue_date), '');
    INSERT INTO dashboard_sums (company_id, currency_code, kind, status, month, amount, balance)
    SELECT new.company_id, new.currency_code, 'invoice', new.status,
           COALESCE(strftime('%Y-%m', new.issue_date), ''), new.total_minor, new.balance_minor
    WHERE new.deleted_at IS NULL
    ON CONFLICT (company_id, currency_code, kind, month, status)
    DO UPDATE SET amount = amount + excluded.amount, balance = balance + excluded.balance;
END;

CREATE TRIGGER dashboard_sums_payment_insert AFTER INSERT ON payments WHEN new.deleted_at IS NULL BEGIN
    INSERT INTO dashboard_sums (company_id, currency_code, kind, status, month, amount, balance)
    VALUES (new.company_id, new.currency_code, 'payment', new.status, '', new.amount_minor, 0)
    ON CONFLICT (company_id, currency_code, kind, month, status) DO UPDATE SET amount = amount + excluded.amount;
END;

CREATE TRIGGER dashboard_sums_payment_delete AFTER DELETE ON payments WHEN old.deleted_at IS NULL BEGIN
    UPDATE dashboard_sums SET amount = amount - old.amount_minor
    WHERE company_id = old.company_id AND currency_code = old.currency_code AND kind = 'payment'
      AND status = old.status AND month = '';
END;

CREATE TRIGGER dashboard_sums_payment_update
AFTER UPDATE OF company_id, currency_code, status, amount_minor, deleted_at ON payments
WHEN old.company_id IS NOT new.company_id OR old.currency_code IS NOT new.currency_code
  OR old.status IS NOT new.status OR old.amount_minor IS NOT new.amount_minor
  OR (old.deleted_at IS NULL) <> (new.deleted_at IS NULL)
BEGIN
    UPDATE dashboard_sums SET amount = amount - old.amount_minor
    WHERE old.deleted_at IS NULL AND company_id = old.company_id AND currency_code = old.currency_code
      AND kind = 'payment' AND status = old.status AND month = '';
    INSERT INTO dashboard_sums (company_id, currency_code, kind, status, month, amount, balance)
    SELECT new.company_id, new.currency_code, 'payment', new.status, '', new.amount_minor, 0
    WHERE new.deleted_at IS NULL
    ON CONFLICT (company_id, currency_code, kind, month, status) DO UPDATE SET amount = amount + excluded.amount;
END;

CREATE TRIGGER dashboard_sums_expense_insert AFTER INSERT ON expenses WHEN new.deleted_at IS NULL BEGIN
    INSERT INTO dashboard_sums (company_id, currency_code, kind, status, month, amount, balance)
    VALUES (new.company_id, new.currency_code, 'expense', '', '', new.amount_minor + new.tax_minor, 0)
    ON CONFLICT (company_id, currency_code, kind, month, status) DO UPDATE SET amount = amount + excluded.amount;
END;

CREATE TRIGGER dashboard_sums_expense_delete AFTER DELETE ON expenses WHEN old.deleted_at IS NULL BEGIN
    UPDATE dashboard_sums SET amount = amount - (old.amount_minor + old.tax_minor)
    WHERE company_id = old.company_id AND currency_code = old.currency_code AND kind = 'expense'
      AND status = '' AND month = '';
END;

CREATE TRIGGER dashboard_sums_expense_update
AFTER UPDATE OF company_id, currency_code, amount_minor, tax_minor, deleted_at ON expenses
WHEN old.company_id IS NOT new.company_id OR old.currency_code IS NOT new.currency_code
  OR old.amount_minor IS NOT new.amount_minor OR old.tax_minor IS NOT new.tax_minor
  OR (old.deleted_at IS NULL) <> (new.deleted_at IS NULL)
BEGIN
    UPDATE dashboard_sums SET amount = amount - (old.amount_minor + old.tax_minor)
    WHERE old.deleted_at IS NULL AND company_id = old.company_id AND currency_code = old.currency_code
      AND kind = 'expense' AND status = '' AND month = '';
    INSERT INTO dashboard_sums (company_id, currency_code, kind, status, month, amount, balance)
    SELECT new.company_id, new.currency_code, 'expense', '', '', new.amount_minor + new.tax_minor, 0
    WHERE new.deleted_at IS NULL
    ON CONFLICT (company_id, currency_code, kind, month, status) DO UPDATE SET amount = amount + excluded.amount;
END;
