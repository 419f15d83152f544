-- The tables whose shape no version changed, shared by the fixtures of older versions.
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
CREATE TABLE page_bookmarks (
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  chapter_id TEXT NOT NULL,
  page INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY(source_id, manga_id, chapter_id, page)
);
CREATE TABLE local_series (
  id TEXT PRIMARY KEY,
  path TEXT NOT NULL,
  added_at INTEGER NOT NULL
);

CREATE TABLE shelves (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  position INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE shelf_series (
  shelf_id INTEGER NOT NULL REFERENCES shelves(id) ON DELETE CASCADE,
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  PRIMARY KEY(shelf_id, source_id, manga_id)
);
