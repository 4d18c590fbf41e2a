ALTER TABLE companies ADD COLUMN business_address_html TEXT;

ALTER TABLE company_settings ADD COLUMN invoice_footer_html TEXT;
ALTER TABLE company_settings ADD COLUMN terms_and_conditions_html TEXT;
ALTER TABLE company_settings ADD COLUMN bank_details_html TEXT;
ALTER TABLE company_settings ADD COLUMN signature_data_url TEXT;
ALTER TABLE company_settings ADD COLUMN company_chop_data_url TEXT;
ALTER TABLE company_settings ADD COLUMN show_invoice_qr INTEGER NOT NULL DEFAULT 0 CHECK (show_invoice_qr IN (0, 1));
ALTER TABLE company_settings ADD COLUMN template_content_scope TEXT NOT NULL DEFAULT 'new_only' CHECK (template_content_scope IN ('new_only', 'all_templates'));

UPDATE company_settings
SET default_invoice_template_id = 'builtin:default'
WHERE default_invoice_template_id IS NULL OR trim(default_invoice_template_id) = '';

ALTER TABLE quotes ADD COLUMN company_address_html_snapshot TEXT;
ALTER TABLE quotes ADD COLUMN company_invoice_footer_html_snapshot TEXT;
ALTER TABLE quotes ADD COLUMN company_terms_html_snapshot TEXT;
ALTER TABLE quotes ADD COLUMN company_bank_details_html_snapshot TEXT;
ALTER TABLE quotes ADD COLUMN company_signature_snapshot TEXT;
ALTER TABLE quotes ADD COLUMN company_chop_snapshot TEXT;
ALTER TABLE quotes ADD COLUMN show_invoice_qr_snapshot INTEGER NOT NULL DEFAULT 0 CHECK (show_invoice_qr_snapshot IN (0, 1));
ALTER TABLE quotes ADD COLUMN presentation_json TEXT NOT NULL DEFAULT '{"showLineDiscount":true,"showDocumentDiscount":true,"showShipping":true,"showTax":true,"chopLabel":"","chopStyle":"classic"}';
ALTER TABLE quotes ADD COLUMN verification_code TEXT;

ALTER TABLE invoices ADD COLUMN company_address_html_snapshot TEXT;
ALTER TABLE invoices ADD COLUMN company_invoice_footer_html_snapshot TEXT;
ALTER TABLE invoices ADD COLUMN company_terms_html_snapshot TEXT;
ALTER TABLE invoices ADD COLUMN company_bank_details_html_snapshot TEXT;
ALTER TABLE invoices ADD COLUMN company_signature_snapshot TEXT;
ALTER TABLE invoices ADD COLUMN company_chop_snapshot TEXT;
ALTER TABLE invoices ADD COLUMN show_invoice_qr_snapshot INTEGER NOT NULL DEFAULT 0 CHECK (show_invoice_qr_snapshot IN (0, 1));
ALTER TABLE invoices ADD COLUMN presentation_json TEXT NOT NULL DEFAULT '{"showLineDiscount":true,"showDocumentDiscount":true,"showShipping":true,"showTax":true,"chopLabel":"","chopStyle":"classic"}';
ALTER TABLE invoices ADD COLUMN verification_code TEXT;
