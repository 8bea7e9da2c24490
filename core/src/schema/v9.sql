-- Version 9: the searched texts of image entries beside their bytes.
--
-- An image entry's preview and source application name are stored after its bytes, so a search that read
-- them from the row stepped over every image's chain of overflow pages. This index holds them for images only
-- (text entries keep them in their short rows), which lets a search read them without touching the bytes.

CREATE INDEX clipboard_image_text ON clipboard_items (preview, source_app_name) WHERE kind = 'image';
