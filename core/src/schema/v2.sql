-- Version 2: refuses old rows with out-of-range instants or task totals that disagree with their sessions,
-- then adds the range guards and the task-total bookkeeping.

-- 1. While old rows are rewritten below, any value out of range aborts with a message naming it.
CREATE TEMP TRIGGER tesmo_v2_projects_time BEFORE UPDATE OF created_at ON main.projects
WHEN NEW.created_at NOT BETWEEN 0 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'Tesmo v1 has an invalid project timestamp');
END;

CREATE TEMP TRIGGER tesmo_v2_tasks_due_date BEFORE UPDATE OF due_date ON main.tasks
WHEN NEW.due_date IS NOT NULL AND NEW.due_date NOT BETWEEN 0 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'Tesmo v1 has an invalid task due date');
END;

CREATE TEMP TRIGGER tesmo_v2_tasks_completed_at BEFORE UPDATE OF completed_at ON main.tasks
WHEN NEW.completed_at IS NOT NULL AND NEW.completed_at NOT BETWEEN 0 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'Tesmo v1 has an invalid task completion timestamp');
END;

CREATE TEMP TRIGGER tesmo_v2_tasks_created_at BEFORE UPDATE OF created_at ON main.tasks
WHEN NEW.created_at NOT BETWEEN 0 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'Tesmo v1 has an invalid task timestamp');
END;

CREATE TEMP TRIGGER tesmo_v2_tasks_updated_at BEFORE UPDATE OF updated_at ON main.tasks
WHEN NEW.updated_at NOT BETWEEN NEW.created_at AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'Tesmo v1 has an invalid task timestamp');
END;

CREATE TEMP TRIGGER tesmo_v2_focus_start BEFORE UPDATE OF start_at ON main.focus_sessions
WHEN NEW.start_at NOT BETWEEN 0 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'Tesmo v1 has an invalid focus timestamp');
END;

CREATE TEMP TRIGGER tesmo_v2_focus_end BEFORE UPDATE OF end_at ON main.focus_sessions
WHEN NEW.end_at NOT BETWEEN NEW.start_at + 1 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'Tesmo v1 has an invalid focus timestamp');
END;

CREATE TEMP TRIGGER tesmo_v2_focus_created BEFORE UPDATE OF created_at ON main.focus_sessions
WHEN NEW.created_at NOT BETWEEN NEW.end_at AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'Tesmo v1 has an invalid focus timestamp');
END;

CREATE TEMP TRIGGER tesmo_v2_activity_start BEFORE UPDATE OF start_at ON main.screen_activities
WHEN NEW.start_at NOT BETWEEN 0 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'Tesmo v1 has an invalid activity timestamp');
END;

CREATE TEMP TRIGGER tesmo_v2_activity_end BEFORE UPDATE OF end_at ON main.screen_activities
WHEN NEW.end_at NOT BETWEEN NEW.start_at + 1 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'Tesmo v1 has an invalid activity timestamp');
END;

CREATE TEMP TRIGGER tesmo_v2_rules_updated BEFORE UPDATE OF updated_at ON main.classification_rules
WHEN NEW.updated_at NOT BETWEEN 0 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'Tesmo v1 has an invalid rule timestamp');
END;

CREATE TEMP TRIGGER tesmo_v2_summaries_updated BEFORE UPDATE OF updated_at ON main.daily_summaries
WHEN NEW.updated_at NOT BETWEEN 0 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'Tesmo v1 has an invalid summary timestamp');
END;

CREATE TEMP TRIGGER tesmo_v2_tasks_actual_sec BEFORE UPDATE OF actual_sec ON main.tasks
WHEN NEW.actual_sec IS NOT (SELECT coalesce(sum(f.duration_sec), 0) FROM main.focus_sessions AS f
                            WHERE f.task_id = OLD.id AND f.project_id = OLD.project_id)
BEGIN
  SELECT RAISE(ABORT, 'Tesmo v1 has an inconsistent task duration');
END;

-- 2. One probe row per finding; a single bad old row stops the upgrade.
CREATE TEMP TABLE tesmo_v2_probe (invalid INTEGER NOT NULL CHECK (invalid = 0)) STRICT;

CREATE TEMP TRIGGER tesmo_v2_reject_probe BEFORE INSERT ON tesmo_v2_probe
WHEN NEW.invalid <> 0
BEGIN
  SELECT RAISE(ABORT, 'Tesmo v1 contains invalid time or duration data');
END;

-- 3.
INSERT INTO tesmo_v2_probe (invalid)
SELECT 1 WHERE
  EXISTS (SELECT 1 FROM main.projects
          WHERE typeof(created_at) <> 'integer' OR created_at NOT BETWEEN 0 AND 253402300799)
  OR EXISTS (SELECT 1 FROM main.tasks AS t
             WHERE (t.due_date IS NOT NULL
                    AND (typeof(t.due_date) <> 'integer' OR t.due_date NOT BETWEEN 0 AND 253402300799))
                OR (t.completed_at IS NOT NULL
                    AND (typeof(t.completed_at) <> 'integer'
                         OR t.completed_at NOT BETWEEN 0 AND 253402300799))
                OR typeof(t.created_at) <> 'integer' OR t.created_at NOT BETWEEN 0 AND 253402300799
                OR typeof(t.updated_at) <> 'integer' OR t.updated_at NOT BETWEEN t.created_at AND 253402300799
                OR typeof(t.actual_sec) <> 'integer' OR t.actual_sec NOT BETWEEN 0 AND 253402300799
                OR t.actual_sec <> (SELECT coalesce(sum(f.duration_sec), 0) FROM main.focus_sessions AS f
                                    WHERE f.task_id = t.id AND f.project_id = t.project_id))
  OR EXISTS (SELECT 1 FROM main.focus_sessions
             WHERE typeof(start_at) <> 'integer' OR start_at NOT BETWEEN 0 AND 253402300799
                OR typeof(end_at) <> 'integer' OR end_at NOT BETWEEN start_at + 1 AND 253402300799
                OR typeof(created_at) <> 'integer' OR created_at NOT BETWEEN end_at AND 253402300799)
  OR EXISTS (SELECT 1 FROM main.screen_activities
             WHERE typeof(start_at) <> 'integer' OR start_at NOT BETWEEN 0 AND 253402300799
                OR typeof(end_at) <> 'integer' OR end_at NOT BETWEEN start_at + 1 AND 253402300799)
  OR EXISTS (SELECT 1 FROM main.classification_rules
             WHERE typeof(updated_at) <> 'integer' OR updated_at NOT BETWEEN 0 AND 253402300799)
  OR EXISTS (SELECT 1 FROM main.daily_summaries
             WHERE typeof(updated_at) <> 'integer' OR updated_at NOT BETWEEN 0 AND 253402300799);

-- 4.
DROP TRIGGER tesmo_v2_reject_probe;
DROP TABLE tesmo_v2_probe;

-- 5. The marker column and the range guards of each table.
ALTER TABLE projects ADD COLUMN r1_time_domain_guard INTEGER NOT NULL DEFAULT 0;

CREATE TRIGGER r1_time_domain_guard_projects_insert BEFORE INSERT ON projects
WHEN NEW.r1_time_domain_guard <> 0 OR NEW.created_at NOT BETWEEN 0 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'project timestamp is outside the supported range');
END;

CREATE TRIGGER r1_time_domain_guard_projects_update BEFORE UPDATE OF r1_time_domain_guard, created_at ON projects
WHEN NEW.r1_time_domain_guard <> 0 OR NEW.created_at NOT BETWEEN 0 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'project timestamp is outside the supported range');
END;

ALTER TABLE tasks ADD COLUMN r1_time_domain_guard INTEGER NOT NULL DEFAULT 0;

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

-- Every old task passes through the temporary checks and the new guard once.
UPDATE tasks SET r1_time_domain_guard = 0, actual_sec = actual_sec;

ALTER TABLE focus_sessions ADD COLUMN r1_time_domain_guard INTEGER NOT NULL DEFAULT 0;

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

ALTER TABLE screen_activities ADD COLUMN r1_time_domain_guard INTEGER NOT NULL DEFAULT 0;

CREATE TRIGGER r1_time_domain_guard_activity_insert BEFORE INSERT ON screen_activities
WHEN NEW.r1_time_domain_guard <> 0
  OR NEW.start_at NOT BETWEEN 0 AND 253402300799
  OR NEW.end_at NOT BETWEEN NEW.start_at + 1 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'activity timestamp is outside the supported range');
END;

CREATE TRIGGER r1_time_domain_guard_activity_update
BEFORE UPDATE OF r1_time_domain_guard, start_at, end_at ON screen_activities
WHEN NEW.r1_time_domain_guard <> 0
  OR NEW.start_at NOT BETWEEN 0 AND 253402300799
  OR NEW.end_at NOT BETWEEN NEW.start_at + 1 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'activity timestamp is outside the supported range');
END;

ALTER TABLE classification_rules ADD COLUMN r1_time_domain_guard INTEGER NOT NULL DEFAULT 0;

CREATE TRIGGER r1_time_domain_guard_rules_insert BEFORE INSERT ON classification_rules
WHEN NEW.r1_time_domain_guard <> 0 OR NEW.updated_at NOT BETWEEN 0 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'rule timestamp is outside the supported range');
END;

CREATE TRIGGER r1_time_domain_guard_rules_update
BEFORE UPDATE OF r1_time_domain_guard, updated_at ON classification_rules
WHEN NEW.r1_time_domain_guard <> 0 OR NEW.updated_at NOT BETWEEN 0 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'rule timestamp is outside the supported range');
END;

ALTER TABLE daily_summaries ADD COLUMN r1_time_domain_guard INTEGER NOT NULL DEFAULT 0;

CREATE TRIGGER r1_time_domain_guard_summaries_insert BEFORE INSERT ON daily_summaries
WHEN NEW.r1_time_domain_guard <> 0 OR NEW.updated_at NOT BETWEEN 0 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'summary timestamp is outside the supported range');
END;

CREATE TRIGGER r1_time_domain_guard_summaries_update
BEFORE UPDATE OF r1_time_domain_guard, updated_at ON daily_summaries
WHEN NEW.r1_time_domain_guard <> 0 OR NEW.updated_at NOT BETWEEN 0 AND 253402300799
BEGIN
  SELECT RAISE(ABORT, 'summary timestamp is outside the supported range');
END;

-- 6.
DROP TRIGGER temp.tesmo_v2_projects_time;
DROP TRIGGER temp.tesmo_v2_tasks_due_date;
DROP TRIGGER temp.tesmo_v2_tasks_completed_at;
DROP TRIGGER temp.tesmo_v2_tasks_created_at;
DROP TRIGGER temp.tesmo_v2_tasks_updated_at;
DROP TRIGGER temp.tesmo_v2_focus_start;
DROP TRIGGER temp.tesmo_v2_focus_end;
DROP TRIGGER temp.tesmo_v2_focus_created;
DROP TRIGGER temp.tesmo_v2_activity_start;
DROP TRIGGER temp.tesmo_v2_activity_end;
DROP TRIGGER temp.tesmo_v2_rules_updated;
DROP TRIGGER temp.tesmo_v2_summaries_updated;
DROP TRIGGER temp.tesmo_v2_tasks_actual_sec;

-- 7. A task's actual_sec always equals the time of its focus sessions.
CREATE TRIGGER task_actual_sec_reconcile_after_focus_insert AFTER INSERT ON focus_sessions
WHEN NEW.task_id IS NOT NULL
BEGIN
  UPDATE tasks SET actual_sec = (SELECT coalesce(sum(f.duration_sec), 0) FROM focus_sessions AS f
                                 WHERE f.task_id = NEW.task_id)
  WHERE id = NEW.task_id;
END;

CREATE TRIGGER task_actual_sec_reconcile_after_focus_delete AFTER DELETE ON focus_sessions
WHEN OLD.task_id IS NOT NULL
BEGIN
  UPDATE tasks SET actual_sec = (SELECT coalesce(sum(f.duration_sec), 0) FROM focus_sessions AS f
                                 WHERE f.task_id = OLD.task_id)
  WHERE id = OLD.task_id;
  DELETE FROM daily_summaries
  WHERE date_str IN (SELECT f.date_str FROM focus_sessions AS f WHERE f.task_id = OLD.task_id);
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

-- A task with focus sessions cannot be deleted: its total could no longer equal its focused time. (Refused
-- directly rather than by rewriting the row being deleted, whose outcome SQLite leaves undefined.)
CREATE TRIGGER task_actual_sec_zero_before_delete BEFORE DELETE ON tasks
WHEN EXISTS (SELECT 1 FROM focus_sessions AS f WHERE f.task_id = OLD.id)
BEGIN
  SELECT RAISE(ABORT, 'task actual_sec must equal focus duration');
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
