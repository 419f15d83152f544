-- Laid over the version-10 fixture: at version 9, series without a list-server match were kept
-- as NULL rows.
INSERT INTO mal_matches VALUES ('src', 'm3', NULL, 5);
PRAGMA user_version = 9;
