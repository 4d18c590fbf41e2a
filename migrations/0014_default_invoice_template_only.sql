UPDATE company_settings
SET default_invoice_template_id = 'builtin:default',
    updated_at = CURRENT_TIMESTAMP
WHERE substr(default_invoice_template_id, 1, 8) = 'builtin:'
  AND default_invoice_template_id <> 'builtin:default';
