-- Schema version 10: the list-server ledger has no status yet.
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
  progress INTEGER NOT NULL
);
CREATE TABLE reading_time (
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  day INTEGER NOT NULL,
  seconds INTEGER NOT NULL CHECK(seconds >= 0),
  pages INTEGER NOT NULL DEFAULT 0 CHECK(pages >= 0),
  PRIMARY KEY(source_id, manga_id, day)
);
INSERT INTO tamsel_pushed VALUES (42, 7);
INSERT INTO mal_matches VALUES ('src', 'm1', NULL, 100), ('src', 'm2', 42, 100);
PRAGMA user_version = 10;
