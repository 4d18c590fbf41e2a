-- The reminder history in the order its list reads it, latest scheduled day
-- first, so that the list reads its page from the top instead of sorting
-- every reminder of the company.
CREATE INDEX idx_reminder_history_latest ON reminder_history (scheduled_date DESC, created_at DESC);
