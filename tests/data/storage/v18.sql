-- Schema version 18, written by an earlier build: the shape of version 17, with paths stored
-- escaped (a byte that is not UTF-8, and a "%", as "%" and two hexadecimal digits).
CREATE TABLE local_groups (
  id TEXT PRIMARY KEY,
  folder TEXT NOT NULL,
  series TEXT NOT NULL,
  added_at INTEGER NOT NULL
);
INSERT INTO local_series VALUES ('a', '/books/100%25 pure.cbz', 1);
INSERT INTO local_series VALUES ('b', '/books/café.cbz', 2);
INSERT INTO local_series VALUES ('c', '/books/caf%E9 latin1.cbz', 3);
INSERT INTO local_groups VALUES ('g', '/comics/50%2525 off', 'Alpha', 4);
PRAGMA user_version = 18;
