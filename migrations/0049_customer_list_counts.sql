-- The totals of the customer list without a count over every customer: the
-- number of live (not deleted) customers of each company by currency, type
-- and archive mark, kept by triggers within the writer's own transaction.
-- Rows whose count falls to zero stay.
CREATE TABLE customer_list_counts (
    company_id TEXT NOT NULL,
    currency_code TEXT NOT NULL,
    customer_type TEXT NOT NULL,
    is_archived INTEGER NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY (company_id, currency_code, customer_type, is_archived)
) WITHOUT ROWID;

INSERT INTO customer_list_counts (company_id, currency_code, customer_type, is_archived, count)
SELECT company_id, currency_code, customer_type, is_archived, COUNT(*) FROM customers WHERE deleted_at IS NULL
GROUP BY company_id, currency_code, customer_type, is_archived;

CREATE TRIGGER customer_list_counts_insert AFTER INSERT ON customers WHEN new.deleted_at IS NULL BEGIN
    INSERT INTO customer_list_counts (company_id, currency_code, customer_type, is_archived, count)
    VALUES (new.company_id, new.currency_code, new.customer_type, new.is_archived, 1)
    ON CONFLICT (company_id, currency_code, customer_type, is_archived) DO UPDATE SET count = count + 1;
END;

CREATE TRIGGER customer_list_counts_delete AFTER DELETE ON customers WHEN old.deleted_at IS NULL BEGIN
    UPDATE customer_list_counts SET count = count - 1
    WHERE company_id = old.company_id AND currency_code = old.currency_code AND customer_type = old.customer_type
      AND is_archived = old.is_archived;
END;

CREATE TRIGGER customer_list_counts_update
AFTER UPDATE OF company_id, currency_code, customer_type, is_archived, deleted_at ON customers
WHEN old.company_id IS NOT new.company_id OR old.currency_code IS NOT new.currency_code
  OR old.customer_type IS NOT new.customer_type OR old.is_archived IS NOT new.is_archived
  OR (old.deleted_at IS NULL) <> (new.deleted_at IS NULL)
BEGIN
    UPDATE customer_list_counts SET count = count - 1
    WHERE old.deleted_at IS NULL AND company_id = old.company_id AND currency_code = old.currency_code
      AND customer_type = old.customer_type AND is_archived = old.is_archived;
    INSERT INTO customer_list_counts (company_id, currency_code, customer_type, is_archived, count)
    SELECT new.company_id, new.currency_code, new.customer_type, new.is_archived, 1 WHERE new.deleted_at IS NULL
    ON CONFLICT (company_id, currency_code, customer_type, is_archived) DO UPDATE SET count = count + 1;
END;
