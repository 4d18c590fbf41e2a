ALTER TABLE expenses ADD COLUMN invoice_id TEXT REFERENCES invoices(id);

CREATE INDEX idx_projects_company_status_updated ON projects (company_id, status, updated_at DESC) WHERE deleted_at IS NULL;

CREATE INDEX idx_expenses_project_unbilled ON expenses (project_id, is_billable, invoice_id) WHERE deleted_at IS NULL;
