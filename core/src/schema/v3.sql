-- Version 3: ids are unique and immutable even for writers that use INSERT OR REPLACE, finished focus facts
-- are frozen, and focus sessions are deleted only through the store.

CREATE TRIGGER tesmo_metadata_reject_duplicate_key BEFORE INSERT ON tesmo_metadata
WHEN EXISTS (SELECT 1 FROM tesmo_metadata AS m WHERE m.key = NEW.key)
BEGIN
  SELECT RAISE(ABORT, 'metadata key already exists');
END;

CREATE TRIGGER projects_reject_duplicate_id BEFORE INSERT ON projects
WHEN EXISTS (SELECT 1 FROM projects AS p WHERE p.id = NEW.id)
BEGIN
  SELECT RAISE(ABORT, 'project id already exists');
END;

CREATE TRIGGER projects_id_immutable BEFORE UPDATE OF id ON projects
BEGIN
  SELECT RAISE(ABORT, 'project id is immutable');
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

CREATE TRIGGER focus_sessions_reject_duplicate_id BEFORE INSERT ON focus_sessions
WHEN EXISTS (SELECT 1 FROM focus_sessions AS f WHERE f.id = NEW.id)
BEGIN
  SELECT RAISE(ABORT, 'focus session id already exists');
END;

CREATE TRIGGER focus_session_delete_requires_authorization BEFORE DELETE ON focus_sessions
WHEN tesmo_focus_delete_authorized(OLD.id) IS NOT 1
BEGIN
  SELECT RAISE(ABORT, 'focus session deletion requires Store authorization');
END;

CREATE TRIGGER screen_activities_reject_duplicate_id BEFORE INSERT ON screen_activities
WHEN EXISTS (SELECT 1 FROM screen_activities AS a WHERE a.id = NEW.id)
BEGIN
  SELECT RAISE(ABORT, 'screen activity id already exists');
END;

CREATE TRIGGER screen_activities_id_immutable BEFORE UPDATE OF id ON screen_activities
BEGIN
  SELECT RAISE(ABORT, 'screen activity id is immutable');
END;

CREATE TRIGGER classification_rules_reject_duplicate_id BEFORE INSERT ON classification_rules
WHEN EXISTS (SELECT 1 FROM classification_rules AS r WHERE r.id = NEW.id)
BEGIN
  SELECT RAISE(ABORT, 'classification rule id already exists');
END;

CREATE TRIGGER classification_rules_id_immutable BEFORE UPDATE OF id ON classification_rules
BEGIN
  SELECT RAISE(ABORT, 'classification rule id is immutable');
END;

CREATE TRIGGER daily_summaries_reject_duplicate_date BEFORE INSERT ON daily_summaries
WHEN EXISTS (SELECT 1 FROM daily_summaries AS d WHERE d.date_str = NEW.date_str)
BEGIN
  SELECT RAISE(ABORT, 'daily summary date already exists');
END;

DROP TRIGGER focus_time_immutable;
CREATE TRIGGER focus_time_immutable
BEFORE UPDATE OF id, start_at, end_at, task_id, project_id, date_str, source, distraction_sec ON focus_sessions
BEGIN
  SELECT RAISE(ABORT, 'finalized focus identity and facts are immutable');
END;

-- The store refreshes the summaries of the days it touches itself.
DROP TRIGGER task_actual_sec_reconcile_after_focus_delete;
CREATE TRIGGER task_actual_sec_reconcile_after_focus_delete AFTER DELETE ON focus_sessions
WHEN OLD.task_id IS NOT NULL
BEGIN
  UPDATE tasks SET actual_sec = (SELECT coalesce(sum(f.duration_sec), 0) FROM focus_sessions AS f
                                 WHERE f.task_id = OLD.task_id)
  WHERE id = OLD.task_id;
END;
