-- Schema version 16, without the tables that every open creates when missing.
CREATE TABLE reading_progress (
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  chapter_id TEXT NOT NULL,
  page_index INTEGER NOT NULL CHECK(page_index >= 0),
  page_count INTEGER NOT NULL CHECK(page_count >= 0),
  updated_at INTEGER NOT NULL,
  device TEXT NOT NULL DEFAULT '',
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
  directory TEXT,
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
  chapters INTEGER NOT NULL DEFAULT 0 CHECK(chapters >= 0),
  device TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(source_id, manga_id, day, device)
);
INSERT INTO reading_time VALUES ('src', 'm1', 10, 600, 12, 1, ''), ('src', 'm1', 10, 50, 1, 0, 'f00d');
INSERT INTO reading_progress VALUES ('src', 'm1', 'c4', 3, 20, 868000, 'f00d');
INSERT INTO shelves VALUES (1, 'Favourites', 0);
INSERT INTO shelf_series VALUES (1, 'src', 'm1');
PRAGMA user_version = 16;
