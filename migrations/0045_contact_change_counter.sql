-- A counter that moves with every change of the rows contact sync publishes
-- (customers, their addresses, contact variables and their values), so that
-- a sync pass can tell in one read that nothing changed since the last one.
CREATE TABLE contact_change_counter (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    generation INTEGER NOT NULL
);
INSERT INTO contact_change_counter (id, generation) VALUES (1, 0);

CREATE TRIGGER contact_change_customers_insert AFTER INSERT ON customers
BEGIN UPDATE contact_change_counter SET generation = generation + 1 WHERE id = 1; END;
CREATE TRIGGER contact_change_customers_update AFTER UPDATE ON customers
BEGIN UPDATE contact_change_counter SET generation = generation + 1 WHERE id = 1; END;
CREATE TRIGGER contact_change_customers_delete AFTER DELETE ON customers
BEGIN UPDATE contact_change_counter SET generation = generation + 1 WHERE id = 1; END;
CREATE TRIGGER contact_change_addresses_insert AFTER INSERT ON customer_addresses
BEGIN UPDATE contact_change_counter SET generation = generation + 1 WHERE id = 1; END;
CREATE TRIGGER contact_change_addresses_update AFTER UPDATE ON customer_addresses
BEGIN UPDATE contact_change_counter SET generation = generation + 1 WHERE id = 1; END;
CREATE TRIGGER contact_change_addresses_delete AFTER DELETE ON customer_addresses
BEGIN UPDATE contact_change_counter SET generation = generation + 1 WHERE id = 1; END;
CREATE TRIGGER contact_change_definitions_insert AFTER INSERT ON contact_variable_definitions
BEGIN UPDATE contact_change_counter SET generation = generation + 1 WHERE id = 1; END;
CREATE TRIGGER contact_change_definitions_update AFTER UPDATE ON contact_variable_definitions
BEGIN UPDATE contact_change_counter SET generation = generation + 1 WHERE id = 1; END;
CREATE TRIGGER contact_change_definitions_delete AFTER DELETE ON contact_variable_definitions
BEGIN UPDATE contact_change_counter SET generation = generation + 1 WHERE id = 1; END;
CREATE TRIGGER contact_change_values_insert AFTER INSERT ON contact_variable_values
BEGIN UPDATE contact_change_counter SET generation = generation + 1 WHERE id = 1; END;
CREATE TRIGGER contact_change_values_update AFTER UPDATE ON contact_variable_values
BEGIN UPDATE contact_change_counter SET generation = generation + 1 WHERE id = 1; END;
CREATE TRIGGER contact_change_values_delete AFTER DELETE ON contact_variable_values
BEGIN UPDATE contact_change_counter SET generation = generation + 1 WHERE id = 1; END;
CREATE TRIGGER contact_change_mappings_delete AFTER DELETE ON contact_sync_mappings
BEGIN UPDATE contact_change_counter SET generation = generation + 1 WHERE id = 1; END;
