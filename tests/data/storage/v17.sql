-- Schema version 17, the current one: the shape of version 16 (the table of saved chapter counts
-- is one of those every open creates when missing).
PRAGMA user_version = 17;
