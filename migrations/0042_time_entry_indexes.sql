-- Time entries are listed by the instant they started, whichever of its two
-- forms the start is stored in ("YYYY-MM-DD HH:MM:SS" in UTC from a timer, an
-- offset date-time from a manual entry); julianday reads both.
CREATE INDEX idx_time_entries_project_instant ON time_entries (project_id, julianday(started_at) DESC, id DESC)
    WHERE deleted_at IS NULL;

CREATE INDEX idx_time_entries_company_instant ON time_entries (company_id, julianday(started_at) DESC, id DESC)
    WHERE deleted_at IS NULL;

-- A project's unbilled seconds and its running entry, read for every project
-- of the project list from the index alone.
CREATE INDEX idx_time_entries_project_unbilled ON time_entries (project_id, duration_seconds)
    WHERE is_billable = 1 AND invoice_id IS NULL AND deleted_at IS NULL;

CREATE INDEX idx_time_entries_project_running ON time_entries (project_id)
    WHERE ended_at IS NULL AND deleted_at IS NULL;
