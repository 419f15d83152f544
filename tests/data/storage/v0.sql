-- Laid over the version-6 fixture: the same data under version 0, the version of a new file.
PRAGMA user_version = 0;
