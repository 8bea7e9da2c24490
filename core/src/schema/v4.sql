-- Version 4: tasks and focus sessions become WITHOUT ROWID tables keyed by their ids.

-- 1. The copies, with the final columns.
CREATE TABLE tasks_v4 (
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
  r1_time_domain_guard INTEGER NOT NULL DEFAULT 0,
  UNIQUE (id, project_id),
  FOREIGN KEY (parent_id, project_id) REFERENCES tasks_v4 (id, project_id) ON DELETE RESTRICT ON UPDATE RESTRICT,
  CHECK (updated_at >= created_at),
  CHECK (parent_id IS NULL OR parent_id <> id),
  CHECK ((status = 'completed' AND completed_at IS NOT NULL AND created_at <= completed_at
          AND completed_at <= updated_at)
         OR (status <> 'completed' AND completed_at IS NULL))
) STRICT, WITHOUT ROWID;

CREATE TABLE focus_sessions_v4 (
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
  r1_time_domain_guard INTEGER NOT NULL DEFAULT 0,
  CHECK (end_at > start_at),
  CHECK (created_at >= end_at),
  CHECK (task_id IS NULL OR project_id IS NOT NULL),
  FOREIGN KEY (task_id, project_id) REFERENCES tasks_v4 (id, project_id) ON DELETE RESTRICT ON UPDATE RESTRICT
) STRICT, WITHOUT ROWID;

-- 2. Copied before any trigger exists on the copies, so old totals pass unchanged.
INSERT INTO tasks_v4 (id, project_id, parent_id, title, notes, status, estimated_sec, actual_sec, due_date,
                      sort_order, completed_at, created_at, updated_at, r1_time_domain_guard)
SELECT id, project_id, parent_id, title, notes, status, estimated_sec, actual_sec, due_date,
       sort_order, completed_at, created_at, updated_at, r1_time_domain_guard
FROM tasks;

INSERT INTO focus_sessions_v4 (id, task_id, project_id, start_at, end_at, date_str, source, distraction_sec,
                               session_note, created_at, r1_time_domain_guard)
SELECT id, task_id, project_id, start_at, end_at, date_str, source, distraction_sec,
       session_note, created_at, r1_time_domain_guard
FROM focus_sessions;

-- 3. Dropping a table drops its triggers first, so neither the deletion check nor the totals run.
UPDATE tasks SET parent_id = NULL WHERE parent_id IS NOT NULL;
DROP TABLE focus_sessions;
DROP TABLE tasks;
ALTER TABLE tasks_v4 RENAME TO tasks;
ALTER TABLE focus_sessions_v4 RENAME TO focus_sessions;

-- 4. Indexes and triggers of both tables in their final forms.
CREATE INDEX tasks_by_project ON tasks (project_id, status, sort_order, id);
CREATE INDEX tasks_by_parent ON tasks (parent_id, project_id);
CREATE INDEX tasks_by_completion ON tasks (completed_at) WHERE status = 'completed';
CREATE INDEX focus_by_start ON focus_sessions (start_at, end_at);
CREATE INDEX focus_by_task ON focus_sessions (task_id, project_id);
CREATE INDEX focus_by_project ON focus_sessions (project_id);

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

CREATE TRIGGER r1_time_domain_guard_tasks_insert BEFORE INSERT ON tasks
WHEN NEW.r1_time_domain_guard <> 0
  OR (NEW.due_date IS NOT NULL AND NEW.due_date NOT BETWEEN 0 AND 253402300799)
  OR (NEW.completed_at IS NOT NULL AND NEW.completed_at NOT BETWEEN 0 AND 253402300799)
  OR NEW.created_at NOT BETWEEN 0 AND 253402300799
  OR NEW.updated_at NOT BETWEEN NEW.created_at AND 253402300799
  OR NEW.actual_sec NOT BETWEEN 0 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'task timestamp or duration is outside the supported range');
END;

CREATE TRIGGER r1_time_domain_guard_tasks_update
BEFORE UPDATE OF r1_time_domain_guard, due_date, completed_at, created_at, updated_at, actual_sec ON tasks
WHEN NEW.r1_time_domain_guard <> 0
  OR (NEW.due_date IS NOT NULL AND NEW.due_date NOT BETWEEN 0 AND 253402300799)
  OR (NEW.completed_at IS NOT NULL AND NEW.completed_at NOT BETWEEN 0 AND 253402300799)
  OR NEW.created_at NOT BETWEEN 0 AND 253402300799
  OR NEW.updated_at NOT BETWEEN NEW.created_at AND 253402300799
  OR NEW.actual_sec NOT BETWEEN 0 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'task timestamp or duration is outside the supported range');
END;

CREATE TRIGGER task_actual_sec_guard_insert BEFORE INSERT ON tasks
WHEN NEW.actual_sec <> 0
BEGIN
  SELECT RAISE(ABORT, 'task actual_sec must start at zero');
END;

CREATE TRIGGER task_actual_sec_guard_update BEFORE UPDATE OF actual_sec ON tasks
WHEN NEW.actual_sec IS NOT (SELECT coalesce(sum(f.duration_sec), 0) FROM focus_sessions AS f
                            WHERE f.task_id = OLD.id)
  OR NEW.actual_sec NOT BETWEEN 0 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'task actual_sec must equal focus duration');
END;

CREATE TRIGGER task_actual_sec_zero_before_delete BEFORE DELETE ON tasks
WHEN EXISTS (SELECT 1 FROM focus_sessions AS f WHERE f.task_id = OLD.id)
BEGIN
  SELECT RAISE(ABORT, 'task actual_sec must equal focus duration');
END;

CREATE TRIGGER tasks_reject_duplicate_id BEFORE INSERT ON tasks
WHEN EXISTS (SELECT 1 FROM tasks AS t WHERE t.id = NEW.id)
BEGIN
  SELECT RAISE(ABORT, 'task id already exists');
END;

CREATE TRIGGER tasks_id_immutable BEFORE UPDATE OF id ON tasks
BEGIN
  SELECT RAISE(ABORT, 'task id is immutable');
END;

CREATE TRIGGER focus_no_overlap BEFORE INSERT ON focus_sessions
WHEN (SELECT f.end_at FROM focus_sessions AS f WHERE f.start_at < NEW.end_at
      ORDER BY f.start_at DESC LIMIT 1) > NEW.start_at
BEGIN
  SELECT RAISE(ABORT, 'overlapping focus session');
END;

CREATE TRIGGER r1_time_domain_guard_focus_insert BEFORE INSERT ON focus_sessions
WHEN NEW.r1_time_domain_guard <> 0
  OR NEW.start_at NOT BETWEEN 0 AND 253402300799
  OR NEW.end_at NOT BETWEEN NEW.start_at + 1 AND 253402300799
  OR NEW.created_at NOT BETWEEN NEW.end_at AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'focus timestamp is outside the supported range');
END;

CREATE TRIGGER r1_time_domain_guard_focus_update
BEFORE UPDATE OF r1_time_domain_guard, start_at, end_at, created_at ON focus_sessions
WHEN NEW.r1_time_domain_guard <> 0
  OR NEW.start_at NOT BETWEEN 0 AND 253402300799
  OR NEW.end_at NOT BETWEEN NEW.start_at + 1 AND 253402300799
  OR NEW.created_at NOT BETWEEN NEW.end_at AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'focus timestamp is outside the supported range');
END;

CREATE TRIGGER task_actual_sec_reconcile_after_focus_insert AFTER INSERT ON focus_sessions
WHEN NEW.task_id IS NOT NULL
BEGIN
  UPDATE tasks SET actual_sec = (SELECT coalesce(sum(f.duration_sec), 0) FROM focus_sessions AS f
                                 WHERE f.task_id = NEW.task_id)
  WHERE id = NEW.task_id;
END;

CREATE TRIGGER focus_sessions_canonical_task_id_insert BEFORE INSERT ON focus_sessions
WHEN NEW.task_id IS NOT NULL AND NEW.task_id <> lower(NEW.task_id)
BEGIN
  SELECT RAISE(ABORT, 'focus task id must be canonical');
END;

CREATE TRIGGER focus_sessions_canonical_task_id_update BEFORE UPDATE OF task_id ON focus_sessions
WHEN NEW.task_id IS NOT NULL AND NEW.task_id <> lower(NEW.task_id)
BEGIN
  SELECT RAISE(ABORT, 'focus task id must be canonical');
END;

CREATE TRIGGER focus_sessions_reject_duplicate_id BEFORE INSERT ON focus_sessions
WHEN EXISTS (SELECT 1 FROM focus_sessions AS f WHERE f.id = NEW.id)
BEGIN
  SELECT RAISE(ABORT, 'focus session id already exists');
END;

CREATE TRIGGER focus_time_immutable
BEFORE UPDATE OF id, start_at, end_at, task_id, project_id, date_str, source, distraction_sec ON focus_sessions
BEGIN
  SELECT RAISE(ABORT, 'finalized focus identity and facts are immutable');
END;

CREATE TRIGGER focus_session_delete_requires_authorization BEFORE DELETE ON focus_sessions
WHEN tesmo_focus_delete_authorized(OLD.id) IS NOT 1
BEGIN
  SELECT RAISE(ABORT, 'focus session deletion requires Store authorization');
END;

CREATE TRIGGER task_actual_sec_reconcile_after_focus_delete AFTER DELETE ON focus_sessions
WHEN OLD.task_id IS NOT NULL
BEGIN
  UPDATE tasks SET actual_sec = (SELECT coalesce(sum(f.duration_sec), 0) FROM focus_sessions AS f
                                 WHERE f.task_id = OLD.task_id)
  WHERE id = OLD.task_id;
END;
