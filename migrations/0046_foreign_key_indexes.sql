-- Columns that point at another row and are probed when that row's lines are
-- replaced or when the rows pointing at it are read: without an index each
-- probe reads the whole table.
--
-- Replacing a draft invoice's lines checks that no credit note line points at
-- a deleted invoice line; replacing a credit draft's lines deletes them by
-- their credit note.
CREATE INDEX idx_credit_note_items_invoice_item ON credit_note_items (invoice_item_id);
CREATE INDEX idx_credit_note_items_credit_note ON credit_note_items (credit_note_id, position);

-- The invoice made from a quote, and the lines that sell an item.
CREATE INDEX idx_invoices_source_quote ON invoices (source_quote_id) WHERE source_quote_id IS NOT NULL;
CREATE INDEX idx_invoice_items_item ON invoice_items (item_id) WHERE item_id IS NOT NULL;
CREATE INDEX idx_quote_items_item ON quote_items (item_id) WHERE item_id IS NOT NULL;

-- A customer's contacts and a project's tasks, read with their parent.
CREATE INDEX idx_customer_contacts_customer ON customer_contacts (customer_id);
CREATE INDEX idx_project_tasks_project ON project_tasks (project_id);
