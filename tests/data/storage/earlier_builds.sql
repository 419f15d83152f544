-- What the earlier builds that wrote versions 17 and 18 kept beside the shape of version 16: a
-- table of saved chapter counts and four indexes.
CREATE TABLE chapter_counts (
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  read INTEGER NOT NULL,
  total INTEGER,
  PRIMARY KEY(source_id, manga_id)
) WITHOUT ROWID;
INSERT INTO chapter_counts VALUES ('src', 'm1', 1, 2);
CREATE INDEX library_page_idx ON library(
  pinned DESC, COALESCE(last_read_at, added_at) DESC, title COLLATE NOCASE);
CREATE INDEX history_pinned_idx ON history(pinned DESC, updated_at DESC);
CREATE INDEX series_chapters_number_idx
  ON series_chapters(source_id, manga_id, chapter_id, number);
CREATE INDEX chapter_updates_series_idx ON chapter_updates(source_id, manga_id, found_at);
