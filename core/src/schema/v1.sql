-- Version 1: the seven core tables, their indexes and the first invariants.
-- Every instant is UTC seconds; 253402300799 is 9999-12-31T23:59:59Z, the last supported instant.

CREATE TABLE tesmo_metadata (
  key TEXT PRIMARY KEY NOT NULL,
  value TEXT NOT NULL
) STRICT;

CREATE TABLE projects (
  id TEXT PRIMARY KEY NOT NULL,
  parent_id TEXT REFERENCES projects (id) ON DELETE RESTRICT ON UPDATE RESTRICT,
  name TEXT NOT NULL CHECK (length(trim(name)) > 0),
  color TEXT NOT NULL DEFAULT '',
  icon TEXT NOT NULL DEFAULT '',
  sort_order INTEGER NOT NULL DEFAULT 0,
  is_archived INTEGER NOT NULL DEFAULT 0 CHECK (is_archived IN (0, 1)),
  created_at INTEGER NOT NULL CHECK (created_at >= 0),
  CHECK (parent_id IS NULL OR parent_id <> id)
) STRICT;

CREATE TABLE tasks (
  id TEXT PRIMARY KEY NOT NULL,
  project_id TEXT NOT NULL REFERENCES projects (id) ON DELETE RESTRICT ON UPDATE RESTRICT,
  parent_id TEXT,
  title TEXT NOT NULL CHECK (length(trim(title)) > 0),
  notes TEXT,
  status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'in_progress', 'completed', 'cancelled')),
  estimated_sec INTEGER NOT NULL DEFAULT 0 CHECK (estimated_sec >= 0),
  actual_sec INTEGER NOT NULL DEFAULT 0 CHECK (actual_sec >= 0),
  due_date INTEGER CHECK (due_date IS NULL OR due_date >= 0),
  sort_order INTEGER NOT NULL DEFAULT 0,
  completed_at INTEGER,
  created_at INTEGER NOT NULL CHECK (created_at >= 0),
  updated_at INTEGER NOT NULL,
  UNIQUE (id, project_id),
  FOREIGN KEY (parent_id, project_id) REFERENCES tasks (id, project_id) ON DELETE RESTRICT ON UPDATE RESTRICT,
  CHECK (updated_at >= created_at),
  CHECK (parent_id IS NULL OR parent_id <> id),
  CHECK ((status = 'completed' AND completed_at IS NOT NULL AND created_at <= completed_at
          AND completed_at <= updated_at)
         OR (status <> 'completed' AND completed_at IS NULL))
) STRICT;

CREATE TABLE focus_sessions (
  id TEXT PRIMARY KEY NOT NULL,
  task_id TEXT,
  project_id TEXT REFERENCES projects (id) ON DELETE RESTRICT ON UPDATE RESTRICT,
  start_at INTEGER NOT NULL CHECK (start_at >= 0),
  end_at INTEGER NOT NULL,
  duration_sec INTEGER GENERATED ALWAYS AS (end_at - start_at) STORED,
  date_str TEXT NOT NULL CHECK (date_str GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  source TEXT NOT NULL CHECK (source IN ('timer', 'backfill')),
  distraction_sec INTEGER NOT NULL DEFAULT 0 CHECK (distraction_sec = 0),
  session_note TEXT,
  created_at INTEGER NOT NULL,
  CHECK (end_at > start_at),
  CHECK (created_at >= end_at),
  CHECK (task_id IS NULL OR project_id IS NOT NULL),
  FOREIGN KEY (task_id, project_id) REFERENCES tasks (id, project_id) ON DELETE RESTRICT ON UPDATE RESTRICT
) STRICT;

CREATE TABLE screen_activities (
  id TEXT PRIMARY KEY NOT NULL,
  date_str TEXT NOT NULL CHECK (date_str GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  start_at INTEGER NOT NULL CHECK (start_at >= 0),
  end_at INTEGER NOT NULL,
  duration_sec INTEGER GENERATED ALWAYS AS (end_at - start_at) STORED,
  continuity_id TEXT NOT NULL,
  app_id TEXT NOT NULL CHECK (length(trim(app_id)) > 0),
  app_name TEXT NOT NULL CHECK (length(trim(app_name)) > 0),
  domain TEXT CHECK (domain IS NULL),
  window_title TEXT CHECK (window_title IS NULL),
  category INTEGER NOT NULL CHECK (category IN (-1, 0, 1)),
  is_afk INTEGER NOT NULL CHECK (is_afk IN (0, 1)),
  CHECK (end_at > start_at)
) STRICT;

CREATE TABLE classification_rules (
  id TEXT PRIMARY KEY NOT NULL,
  match_type TEXT NOT NULL CHECK (match_type = 'app_id'),
  pattern TEXT NOT NULL CHECK (length(trim(pattern)) > 0),
  category INTEGER NOT NULL CHECK (category IN (-1, 0, 1)),
  priority INTEGER NOT NULL,
  is_builtin INTEGER NOT NULL CHECK (is_builtin IN (0, 1)),
  updated_at INTEGER NOT NULL CHECK (updated_at >= 0)
) STRICT;

CREATE TABLE daily_summaries (
  date_str TEXT PRIMARY KEY NOT NULL CHECK (date_str GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  focus_sec INTEGER NOT NULL CHECK (focus_sec >= 0),
  tasks_completed INTEGER NOT NULL CHECK (tasks_completed >= 0),
  screen_active_sec INTEGER NOT NULL CHECK (screen_active_sec >= 0),
  screen_focus_sec INTEGER NOT NULL CHECK (screen_focus_sec >= 0),
  screen_distract_sec INTEGER NOT NULL CHECK (screen_distract_sec >= 0),
  heatmap_level INTEGER NOT NULL CHECK (heatmap_level BETWEEN 0 AND 4),
  updated_at INTEGER NOT NULL CHECK (updated_at >= 0),
  CHECK (screen_focus_sec + screen_distract_sec <= screen_active_sec)
) STRICT;

CREATE INDEX projects_by_parent ON projects (parent_id, sort_order, id);
CREATE INDEX tasks_by_project ON tasks (project_id, status, sort_order, id);
CREATE INDEX tasks_by_parent ON tasks (parent_id, project_id);
CREATE INDEX tasks_by_completion ON tasks (completed_at) WHERE status = 'completed';
CREATE INDEX focus_by_start ON focus_sessions (start_at, end_at);
CREATE INDEX focus_by_task ON focus_sessions (task_id, project_id);
CREATE INDEX focus_by_project ON focus_sessions (project_id);
CREATE UNIQUE INDEX activity_by_start ON screen_activities (start_at);
CREATE UNIQUE INDEX activity_by_end ON screen_activities (end_at);
CREATE INDEX rules_by_match ON classification_rules (match_type, pattern, priority DESC, id);

-- Rows never overlap, so among the rows that start before NEW.end_at the latest one also ends last: it is the
-- only candidate that can reach past NEW.start_at. This keeps every check one index probe.
CREATE TRIGGER focus_no_overlap BEFORE INSERT ON focus_sessions
WHEN (SELECT f.end_at FROM focus_sessions AS f WHERE f.start_at < NEW.end_at
      ORDER BY f.start_at DESC LIMIT 1) > NEW.start_at
BEGIN
  SELECT RAISE(ABORT, 'overlapping focus session');
END;

CREATE TRIGGER activity_no_overlap_insert BEFORE INSERT ON screen_activities
WHEN (SELECT a.end_at FROM screen_activities AS a WHERE a.start_at < NEW.end_at
      ORDER BY a.start_at DESC LIMIT 1) > NEW.start_at
BEGIN
  SELECT RAISE(ABORT, 'overlapping screen activity');
END;

CREATE TRIGGER activity_no_overlap_update BEFORE UPDATE OF start_at, end_at ON screen_activities
WHEN (SELECT a.end_at FROM screen_activities AS a WHERE a.start_at < NEW.end_at AND a.id <> OLD.id
      ORDER BY a.start_at DESC LIMIT 1) > NEW.start_at
BEGIN
  SELECT RAISE(ABORT, 'overlapping screen activity');
END;

CREATE TRIGGER project_no_cycle_insert AFTER INSERT ON projects
WHEN NEW.parent_id IS NOT NULL AND EXISTS (
  WITH RECURSIVE up (id) AS (
    SELECT NEW.parent_id
    UNION
    SELECT p.parent_id FROM projects AS p JOIN up ON p.id = up.id WHERE p.parent_id IS NOT NULL)
  SELECT 1 FROM up WHERE up.id = NEW.id)
BEGIN
  SELECT RAISE(ABORT, 'cyclic project hierarchy');
END;

CREATE TRIGGER project_no_cycle_update AFTER UPDATE OF parent_id ON projects
WHEN NEW.parent_id IS NOT NULL AND EXISTS (
  WITH RECURSIVE up (id) AS (
    SELECT NEW.parent_id
    UNION
    SELECT p.parent_id FROM projects AS p JOIN up ON p.id = up.id WHERE p.parent_id IS NOT NULL)
  SELECT 1 FROM up WHERE up.id = NEW.id)
BEGIN
  SELECT RAISE(ABORT, 'cyclic project hierarchy');
END;

CREATE TRIGGER task_no_cycle_insert AFTER INSERT ON tasks
WHEN NEW.parent_id IS NOT NULL AND EXISTS (
  WITH RECURSIVE up (id) AS (
    SELECT NEW.parent_id
    UNION
    SELECT t.parent_id FROM tasks AS t JOIN up ON t.id = up.id WHERE t.parent_id IS NOT NULL)
  SELECT 1 FROM up WHERE up.id = NEW.id)
BEGIN
  SELECT RAISE(ABORT, 'cyclic task hierarchy');
END;

CREATE TRIGGER task_no_cycle_update AFTER UPDATE OF parent_id ON tasks
WHEN NEW.parent_id IS NOT NULL AND EXISTS (
  WITH RECURSIVE up (id) AS (
    SELECT NEW.parent_id
    UNION
    SELECT t.parent_id FROM tasks AS t JOIN up ON t.id = up.id WHERE t.parent_id IS NOT NULL)
  SELECT 1 FROM up WHERE up.id = NEW.id)
BEGIN
  SELECT RAISE(ABORT, 'cyclic task hierarchy');
END;

CREATE TRIGGER task_project_immutable BEFORE UPDATE OF project_id ON tasks
WHEN NEW.project_id IS NOT OLD.project_id
BEGIN
  SELECT RAISE(ABORT, 'task project is immutable');
END;

CREATE TRIGGER focus_time_immutable BEFORE UPDATE OF start_at, end_at, task_id, project_id ON focus_sessions
BEGIN
  SELECT RAISE(ABORT, 'finalized focus bounds and binding are immutable');
END;
