-- Version 5: task tags, the one active focus with its closed segments, and settlement receipts.

-- project_id is kept non-null by a CHECK rather than NOT NULL: SQLite 3.40's integrity_check misreads NOT NULL
-- on a WITHOUT ROWID table whose key columns are not its leading columns, and would call every file with a tag
-- corrupt (which refuses its safety copy and its backups).
CREATE TABLE task_tags (
  task_id TEXT NOT NULL,
  project_id TEXT CHECK (project_id IS NOT NULL),
  tag TEXT NOT NULL CHECK (length(trim(tag)) > 0 AND length(tag) <= 32),
  PRIMARY KEY (task_id, tag),
  FOREIGN KEY (task_id, project_id) REFERENCES tasks (id, project_id) ON DELETE CASCADE ON UPDATE RESTRICT
) STRICT, WITHOUT ROWID;

CREATE INDEX task_tags_by_tag ON task_tags (tag, task_id);

CREATE TABLE active_focus (
  singleton INTEGER PRIMARY KEY NOT NULL CHECK (singleton = 1),
  logical_session_id TEXT NOT NULL UNIQUE,
  task_id TEXT,
  project_id TEXT REFERENCES projects (id) ON DELETE RESTRICT ON UPDATE RESTRICT,
  status TEXT NOT NULL CHECK (status IN ('running', 'paused')),
  started_at INTEGER NOT NULL CHECK (started_at BETWEEN 0 AND 253402300799),
  segment_start_at INTEGER CHECK (segment_start_at IS NULL OR segment_start_at BETWEEN 0 AND 253402300799),
  checkpoint_end_at INTEGER CHECK (checkpoint_end_at IS NULL OR checkpoint_end_at BETWEEN 0 AND 253402300799),
  updated_at INTEGER NOT NULL CHECK (updated_at BETWEEN 0 AND 253402300799),
  pause_reason TEXT CHECK (pause_reason IS NULL
                           OR pause_reason IN ('user', 'sleep', 'clock_anomaly', 'crash_recovery', 'app_quit')),
  needs_recovery_ack INTEGER NOT NULL DEFAULT 0 CHECK (needs_recovery_ack IN (0, 1)),
  CHECK ((status = 'running' AND segment_start_at IS NOT NULL AND checkpoint_end_at IS NOT NULL
          AND checkpoint_end_at >= segment_start_at AND pause_reason IS NULL)
         OR (status = 'paused' AND segment_start_at IS NULL AND checkpoint_end_at IS NULL)),
  CHECK (task_id IS NULL OR project_id IS NOT NULL),
  FOREIGN KEY (task_id, project_id) REFERENCES tasks (id, project_id) ON DELETE RESTRICT ON UPDATE RESTRICT
) STRICT;

CREATE TABLE active_focus_segments (
  logical_session_id TEXT NOT NULL REFERENCES active_focus (logical_session_id) ON DELETE CASCADE,
  seq INTEGER NOT NULL CHECK (seq >= 1),
  start_at INTEGER NOT NULL CHECK (start_at BETWEEN 0 AND 253402300799),
  end_at INTEGER NOT NULL CHECK (end_at <= 253402300799),
  PRIMARY KEY (logical_session_id, seq),
  CHECK (end_at > start_at)
) STRICT, WITHOUT ROWID;

CREATE TABLE focus_settlements (
  logical_session_id TEXT PRIMARY KEY NOT NULL,
  task_id TEXT,
  project_id TEXT,
  settled_at INTEGER NOT NULL CHECK (settled_at BETWEEN 0 AND 253402300799),
  segment_count INTEGER NOT NULL CHECK (segment_count >= 1),
  total_duration_sec INTEGER NOT NULL CHECK (total_duration_sec >= 1),
  session_ids TEXT NOT NULL CHECK (length(session_ids) > 0)
) STRICT, WITHOUT ROWID;
