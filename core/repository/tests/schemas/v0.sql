-- A store from before schema versions: the three first tables only, the
-- sessions table without any computed column, user_version 0.
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE sessions(
  session_id TEXT PRIMARY KEY,
  launch_id TEXT NOT NULL UNIQUE,
  document TEXT NOT NULL);
CREATE TABLE operations(
  caller TEXT NOT NULL,
  request TEXT NOT NULL,
  document TEXT NOT NULL,
  PRIMARY KEY(caller, request));
INSERT INTO meta VALUES('revision','7');
