ALTER TABLE company_settings ADD COLUMN default_show_signature INTEGER NOT NULL DEFAULT 1 CHECK (default_show_signature IN (0, 1));
