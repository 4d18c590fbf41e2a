CREATE TABLE update_state (
    id INTEGER PRIMARY KEY NOT NULL CHECK (id = 1),
    channel TEXT NOT NULL DEFAULT 'stable' CHECK (channel = 'stable'),
    last_checked_at TEXT,
    last_success_at TEXT,
    current_version TEXT,
    latest_version TEXT,
    available INTEGER NOT NULL DEFAULT 0 CHECK (available IN (0, 1)),
    notes TEXT,
    published_at TEXT,
    download_url TEXT,
    message TEXT,
    ignored_version TEXT,
    last_error TEXT,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

INSERT INTO update_state (id, current_version) VALUES (1, '0.1.0');
