-- A database of a newer Velpra (schema version 19), with a table this version does not know.
CREATE TABLE library (
  source_id TEXT NOT NULL,
  manga_id TEXT NOT NULL,
  title TEXT NOT NULL,
  PRIMARY KEY(source_id, manga_id)
);
CREATE TABLE future_things (id INTEGER PRIMARY KEY, what TEXT);
INSERT INTO library VALUES ('src', 'm1', 'One');
INSERT INTO future_things VALUES (1, 'kept');
PRAGMA user_version = 19;
