ALTER TABLE company_integrations ADD COLUMN smtp_account_id INTEGER;
