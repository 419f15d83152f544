-- Laid over the version-12 fixture: a negative stored version, which runs every step.
PRAGMA user_version = -1;
