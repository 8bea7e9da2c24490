-- Version 8: clipboard history.

CREATE TABLE clipboard_items (
  id TEXT PRIMARY KEY NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('text', 'link', 'image')),
  content TEXT,
  image_png BLOB,
  content_hash TEXT NOT NULL,
  preview TEXT NOT NULL,
  source_app_id TEXT,
  source_app_name TEXT,
  pinned INTEGER NOT NULL DEFAULT 0 CHECK (pinned IN (0, 1)),
  byte_size INTEGER NOT NULL CHECK (byte_size >= 0),
  created_at INTEGER NOT NULL CHECK (created_at >= 0),
  CHECK ((kind IN ('text', 'link') AND content IS NOT NULL AND length(content) > 0 AND image_png IS NULL)
         OR (kind = 'image' AND image_png IS NOT NULL AND length(image_png) > 0 AND content IS NULL))
) STRICT;

CREATE UNIQUE INDEX clipboard_by_hash ON clipboard_items (content_hash);
CREATE INDEX clipboard_recent ON clipboard_items (pinned DESC, created_at DESC, id);
