-- A library database as Velpra wrote it at schema version 12: downloads without their folder,
-- reading time without chapter counts and devices, reading positions without devices.
CREATE TABLE reading_progress (
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  chapter_id TEXT NOT NULL,
  page_index INTEGER NOT NULL CHECK(page_index >= 0),
  page_count INTEGER NOT NULL CHECK(page_count >= 0),
  updated_at INTEGER NOT NULL,
  PRIMARY KEY(source_id, manga_id)
);
CREATE TABLE downloads (
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  chapter_id TEXT NOT NULL,
  manga_title TEXT NOT NULL,
  chapter_title TEXT NOT NULL,
  status TEXT NOT NULL,
  downloaded_pages INTEGER NOT NULL DEFAULT 0 CHECK(downloaded_pages >= 0),
  page_count INTEGER NOT NULL CHECK(page_count >= 0),
  error TEXT,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY(source_id, manga_id, chapter_id)
);
CREATE INDEX downloads_updated_idx ON downloads(updated_at DESC);
CREATE TABLE tamsel_pushed (
  mal_id INTEGER PRIMARY KEY,
  progress INTEGER NOT NULL,
  status TEXT
);
CREATE TABLE reading_time (
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  day INTEGER NOT NULL,
  seconds INTEGER NOT NULL CHECK(seconds >= 0),
  pages INTEGER NOT NULL DEFAULT 0 CHECK(pages >= 0),
  PRIMARY KEY(source_id, manga_id, day)
);

INSERT INTO reading_progress VALUES ('src', 'm1', 'c4', 3, 20, 868000);
INSERT INTO downloads VALUES ('src', 'm1', 'c4', 'One', 'Chapter 4', 'complete', 20, 20, NULL, 868000);
INSERT INTO mal_matches VALUES ('src', 'm1', NULL, 100), ('src', 'm2', 42, 100);
-- Day 10: three chapters marked read in one second (counted as none) and one alone.
INSERT INTO read_chapters VALUES
  ('src', 'm1', 'c1', 864050), ('src', 'm1', 'c2', 864050), ('src', 'm1', 'c3', 864050),
  ('src', 'm1', 'c4', 867600),
  ('src', 'm2', 'z', 0);
INSERT INTO reading_time VALUES
  ('src', 'm1', 10, 600, 12), ('src', 'm1', 11, 60, 2), ('src', 'm2', 0, 30, 1);
PRAGMA user_version = 12;
