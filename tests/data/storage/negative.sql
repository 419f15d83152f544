-- The version-12 shape under a negative stored version, which runs every step.
CREATE TABLE reading_progress (
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  chapter_id TEXT NOT NULL,
  page_index INTEGER NOT NULL CHECK(page_index >= 0),
  page_count INTEGER NOT NULL CHECK(page_count >= 0),
  updated_at INTEGER NOT NULL,
  PRIMARY KEY(source_id, manga_id)
);
CREATE TABLE library (
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  title TEXT NOT NULL,
  cover_url TEXT,
  manga_json TEXT NOT NULL,
  status TEXT NOT NULL,
  favorite INTEGER NOT NULL DEFAULT 0,
  pinned INTEGER NOT NULL DEFAULT 0,
  added_at INTEGER NOT NULL,
  last_read_at INTEGER,
  PRIMARY KEY(source_id, manga_id)
);
CREATE INDEX library_recent_idx ON library(last_read_at DESC);
CREATE INDEX library_title_idx ON library(title COLLATE NOCASE);
CREATE TABLE series_manifests (
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  manifest_json TEXT NOT NULL,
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
CREATE TABLE history (
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  manga_json TEXT NOT NULL,
  chapter_id TEXT NOT NULL,
  chapter_label TEXT NOT NULL,
  pinned INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY(source_id, manga_id)
);
CREATE INDEX history_updated_idx ON history(updated_at DESC);
CREATE TABLE read_chapters (
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  chapter_id TEXT NOT NULL,
  read_at INTEGER NOT NULL,
  PRIMARY KEY(source_id, manga_id, chapter_id)
);
CREATE TABLE cubari_sync (
  doc TEXT PRIMARY KEY,
  etag TEXT NOT NULL,
  record TEXT NOT NULL
);
CREATE TABLE series_links (
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  title_id INTEGER NOT NULL,
  preferred INTEGER NOT NULL DEFAULT 0,
  manga_json TEXT,
  PRIMARY KEY(source_id, manga_id)
);
CREATE INDEX series_links_title_idx ON series_links(title_id);
CREATE TABLE series_chapters (
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  chapter_id TEXT NOT NULL,
  number TEXT NOT NULL,
  PRIMARY KEY(source_id, manga_id, chapter_id)
);
CREATE TABLE mal_matches (
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  mal_id INTEGER,
  checked_at INTEGER NOT NULL,
  PRIMARY KEY(source_id, manga_id)
);
CREATE TABLE tamsel_pushed (
  mal_id INTEGER PRIMARY KEY,
  progress INTEGER NOT NULL,
  status TEXT
);
CREATE TABLE chapter_updates (
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  chapter_id TEXT NOT NULL,
  number TEXT NOT NULL,
  found_at INTEGER NOT NULL,
  seen INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(source_id, manga_id, chapter_id)
);
CREATE INDEX chapter_updates_found_idx ON chapter_updates(found_at DESC);
CREATE TABLE reading_time (
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  day INTEGER NOT NULL,
  seconds INTEGER NOT NULL CHECK(seconds >= 0),
  pages INTEGER NOT NULL DEFAULT 0 CHECK(pages >= 0),
  PRIMARY KEY(source_id, manga_id, day)
);
CREATE TABLE page_bookmarks (
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  chapter_id TEXT NOT NULL,
  page INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY(source_id, manga_id, chapter_id, page)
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
PRAGMA user_version = -1;
