ALTER TABLE company_settings ADD COLUMN custom_fields_json TEXT NOT NULL DEFAULT '[]';
ALTER TABLE company_settings ADD COLUMN default_invoice_template_id TEXT;

ALTER TABLE quotes ADD COLUMN customer_email_snapshot TEXT;
ALTER TABLE quotes ADD COLUMN customer_phone_snapshot TEXT;
ALTER TABLE quotes ADD COLUMN company_email_snapshot TEXT;
ALTER TABLE quotes ADD COLUMN company_phone_snapshot TEXT;
ALTER TABLE quotes ADD COLUMN company_website_snapshot TEXT;
ALTER TABLE quotes ADD COLUMN company_registration_number_snapshot TEXT;
ALTER TABLE quotes ADD COLUMN company_logo_snapshot TEXT;
ALTER TABLE quotes ADD COLUMN company_custom_fields_json_snapshot TEXT NOT NULL DEFAULT '[]';
ALTER TABLE quotes ADD COLUMN invoice_template_id TEXT;
ALTER TABLE quotes ADD COLUMN invoice_template_html_snapshot TEXT;
ALTER TABLE quotes ADD COLUMN invoice_template_css_snapshot TEXT;

ALTER TABLE invoices ADD COLUMN customer_email_snapshot TEXT;
ALTER TABLE invoices ADD COLUMN customer_phone_snapshot TEXT;
ALTER TABLE invoices ADD COLUMN company_email_snapshot TEXT;
ALTER TABLE invoices ADD COLUMN company_phone_snapshot TEXT;
ALTER TABLE invoices ADD COLUMN company_website_snapshot TEXT;
ALTER TABLE invoices ADD COLUMN company_registration_number_snapshot TEXT;
ALTER TABLE invoices ADD COLUMN company_logo_snapshot TEXT;
ALTER TABLE invoices ADD COLUMN company_custom_fields_json_snapshot TEXT NOT NULL DEFAULT '[]';
ALTER TABLE invoices ADD COLUMN invoice_template_id TEXT;
ALTER TABLE invoices ADD COLUMN invoice_template_html_snapshot TEXT;
ALTER TABLE invoices ADD COLUMN invoice_template_css_snapshot TEXT;

CREATE TABLE invoice_templates (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE RESTRICT,
    name TEXT NOT NULL CHECK (length(trim(name)) > 0),
    description TEXT,
    html_content TEXT NOT NULL CHECK (length(trim(html_content)) > 0),
    css_content TEXT NOT NULL DEFAULT '',
    revision INTEGER NOT NULL DEFAULT 1 CHECK (revision > 0),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT
);

CREATE INDEX idx_invoice_templates_company_updated ON invoice_templates (company_id, updated_at DESC) WHERE deleted_at IS NULL;
