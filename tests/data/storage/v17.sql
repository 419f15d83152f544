-- Schema version 17, written by an earlier build: the shape of version 16 with the table of saved
-- chapter counts and four more indexes (earlier_builds.sql), and paths stored as plain text: a
-- "%" in them is a "%", and a name that was not UTF-8 holds U+FFFD where its bytes were.
CREATE TABLE local_groups (
  id TEXT PRIMARY KEY,
  folder TEXT NOT NULL,
  series TEXT NOT NULL,
  added_at INTEGER NOT NULL
);
INSERT INTO local_series VALUES ('a', '/books/100% pure.cbz', 1);
INSERT INTO local_series VALUES ('b', '/books/café.cbz', 2);
INSERT INTO local_series VALUES ('c', '/books/caf� latin1.cbz', 3);
INSERT INTO local_groups VALUES ('g', '/comics/50%25 off', 'Alpha', 4);
PRAGMA user_version = 17;
