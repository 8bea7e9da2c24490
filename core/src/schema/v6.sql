-- Version 6: countdown targets, and the counters behind optimistic checks of reschedule and reminder receipts.

ALTER TABLE active_focus ADD COLUMN target_sec INTEGER CHECK (target_sec IS NULL OR target_sec BETWEEN 1 AND 7200);
ALTER TABLE focus_settlements ADD COLUMN target_sec INTEGER;

CREATE TABLE task_revisions (
  task_id TEXT PRIMARY KEY NOT NULL REFERENCES tasks (id) ON DELETE CASCADE,
  revision INTEGER NOT NULL DEFAULT 0,
  due_revision INTEGER NOT NULL DEFAULT 0
) STRICT;

INSERT INTO task_revisions (task_id) SELECT id FROM tasks;

CREATE TRIGGER tasks_revision_insert AFTER INSERT ON tasks
BEGIN
  INSERT INTO task_revisions (task_id) VALUES (NEW.id);
END;

CREATE TRIGGER tasks_revision AFTER UPDATE ON tasks
BEGIN
  UPDATE task_revisions
  SET revision = revision + 1,
      due_revision = due_revision + (CASE WHEN NEW.due_date IS NOT OLD.due_date THEN 1 ELSE 0 END)
  WHERE task_id = NEW.id;
END;

CREATE TABLE reschedule_receipts (
  token TEXT PRIMARY KEY NOT NULL,
  task_id TEXT NOT NULL REFERENCES tasks (id) ON DELETE CASCADE,
  revision INTEGER NOT NULL,
  previous_due_date INTEGER,
  expected_due_date INTEGER
) STRICT;

CREATE TABLE reminder_receipts (
  task_id TEXT PRIMARY KEY NOT NULL REFERENCES tasks (id) ON DELETE CASCADE,
  due_date INTEGER NOT NULL,
  revision INTEGER NOT NULL
) STRICT;
