-- Version 9: what a search lists of image entries, beside their bytes.
--
-- An image entry's bytes come before its preview, source application, pin, size and time in the row, so reading
-- any of those stepped over the bytes' whole chain of overflow pages. This index holds them for images only (text
-- entries keep them in their short rows), which lets a search match and list images without touching the bytes.

CREATE INDEX clipboard_image_text ON clipboard_items
  (preview, source_app_name, source_app_id, content_hash, pinned, byte_size, created_at) WHERE kind = 'image';
