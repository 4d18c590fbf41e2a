ALTER TABLE company_settings ADD COLUMN default_show_line_discount INTEGER NOT NULL DEFAULT 1 CHECK (default_show_line_discount IN (0, 1));
ALTER TABLE company_settings ADD COLUMN default_show_document_discount INTEGER NOT NULL DEFAULT 1 CHECK (default_show_document_discount IN (0, 1));
ALTER TABLE company_settings ADD COLUMN default_show_shipping INTEGER NOT NULL DEFAULT 1 CHECK (default_show_shipping IN (0, 1));
ALTER TABLE company_settings ADD COLUMN default_show_tax INTEGER NOT NULL DEFAULT 1 CHECK (default_show_tax IN (0, 1));
ALTER TABLE company_settings ADD COLUMN default_document_discount_type TEXT NOT NULL DEFAULT 'none' CHECK (default_document_discount_type IN ('none', 'fixed', 'percentage'));
ALTER TABLE company_settings ADD COLUMN default_shipping_minor INTEGER NOT NULL DEFAULT 0 CHECK (default_shipping_minor >= 0);
ALTER TABLE company_settings ADD COLUMN default_rounding_minor INTEGER NOT NULL DEFAULT 0;
ALTER TABLE company_settings ADD COLUMN default_chop_style TEXT NOT NULL DEFAULT 'classic' CHECK (default_chop_style IN ('classic', 'round', 'minimal', 'bold'));

ALTER TABLE company_number_sequences ADD COLUMN randomize_value INTEGER NOT NULL DEFAULT 0 CHECK (randomize_value IN (0, 1));
