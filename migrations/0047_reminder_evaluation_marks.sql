-- What the reminder evaluation of a company has already seen, so that a pass
-- with nothing new reads only what changed instead of every pair of a rule
-- and an unpaid invoice: the date it last evaluated through, and the
-- invoices changed since in a way that can make them due for a reminder
-- (new, or a change of status, due date, balance or deletion). Any change of
-- a company's rules forgets its date, and the next pass reads every pair.
CREATE TABLE reminder_evaluations (
    company_id TEXT PRIMARY KEY NOT NULL,
    through_date TEXT NOT NULL
);

CREATE TABLE reminder_changed_invoices (
    company_id TEXT NOT NULL,
    invoice_id TEXT NOT NULL,
    PRIMARY KEY (company_id, invoice_id)
) WITHOUT ROWID;

CREATE TRIGGER reminder_changed_invoice_insert AFTER INSERT ON invoices
BEGIN
    INSERT OR IGNORE INTO reminder_changed_invoices (company_id, invoice_id) VALUES (NEW.company_id, NEW.id);
END;

CREATE TRIGGER reminder_changed_invoice_update
AFTER UPDATE OF company_id, status, due_date, balance_minor, deleted_at ON invoices
BEGIN
    INSERT OR IGNORE INTO reminder_changed_invoices (company_id, invoice_id) VALUES (NEW.company_id, NEW.id);
END;

CREATE TRIGGER reminder_rule_insert AFTER INSERT ON reminder_rules
BEGIN
    DELETE FROM reminder_evaluations WHERE company_id = NEW.company_id;
END;

CREATE TRIGGER reminder_rule_update AFTER UPDATE ON reminder_rules
BEGIN
    DELETE FROM reminder_evaluations WHERE company_id IN (OLD.company_id, NEW.company_id);
END;
