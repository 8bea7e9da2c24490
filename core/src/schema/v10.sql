-- Version 10: the history's window of focus sessions and the stored entries of a key prefix read from one index
-- each.
--
-- A window of sessions was found on focus_by_start and then each session's row looked up by its random id, one
-- search of the table per session: at 90 days of a heavy history that was most of the list's time. This index
-- holds every column the list reads, in start order, so the window is one walk along it. The duration is left out:
-- SQLite does not count a generated column in an index towards covering a query, so the list computes it from
-- the same expression instead.

CREATE INDEX focus_window ON focus_sessions
  (start_at, end_at, task_id, project_id, date_str, source, session_note, created_at);

-- The entries of a key prefix (the finished rests of the history, every one of them) were found on the key and
-- then each looked up in the table. This index holds the values beside the keys, so a prefix is one walk too.
CREATE INDEX metadata_entries ON tesmo_metadata (key, value);
