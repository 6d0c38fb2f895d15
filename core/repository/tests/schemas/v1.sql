-- Schema version 1: the tables of the first step, with the archive and
-- folder columns of the session document; no worktrees and none of the
-- later session columns and indexes.
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE sessions(
  session_id TEXT PRIMARY KEY,
  launch_id TEXT NOT NULL UNIQUE,
  document TEXT NOT NULL,
  archived INTEGER GENERATED ALWAYS AS (coalesce(json_extract(document,'$.details.archived'),0)) VIRTUAL,
  workspace_path TEXT GENERATED ALWAYS AS (json_extract(document,'$.cwd')) VIRTUAL,
  archive_time INTEGER GENERATED ALWAYS AS (coalesce(json_extract(document,'$.details.archived_at_ms'),0)) VIRTUAL);
CREATE TABLE operations(
  caller TEXT NOT NULL,
  request TEXT NOT NULL,
  document TEXT NOT NULL,
  PRIMARY KEY(caller, request));
INSERT INTO meta VALUES('revision','7');
CREATE INDEX sessions_archived ON sessions(archived);
CREATE INDEX sessions_archive_order ON sessions(archived, archive_time DESC);
CREATE INDEX sessions_workspace ON sessions(workspace_path);
CREATE TABLE session_tombstones(
  session_id TEXT NOT NULL,
  launch_id TEXT NOT NULL,
  removed_at INTEGER NOT NULL,
  PRIMARY KEY(session_id, launch_id));
CREATE TABLE business_runtime(session_id TEXT PRIMARY KEY, document TEXT NOT NULL);
CREATE TABLE metadata_requests(session_id TEXT PRIMARY KEY, trigger INTEGER NOT NULL);
CREATE TABLE official_events(
  event_id TEXT PRIMARY KEY,
  session_id TEXT NOT NULL,
  document TEXT NOT NULL,
  disposition TEXT NOT NULL);
CREATE INDEX official_events_session ON official_events(session_id, disposition);
CREATE TABLE notification_outbox(key TEXT PRIMARY KEY, delivery_id TEXT NOT NULL, document TEXT NOT NULL);
CREATE TABLE integrations(provider_id TEXT PRIMARY KEY, revision TEXT NOT NULL, enabled INTEGER NOT NULL);
CREATE TABLE integration_verifications(
  provider_id TEXT PRIMARY KEY,
  revision TEXT NOT NULL,
  source TEXT NOT NULL,
  launch_id TEXT);
CREATE TABLE integration_diagnostics(provider_id TEXT PRIMARY KEY, document TEXT NOT NULL);
CREATE TABLE integration_health(provider_id TEXT PRIMARY KEY, document TEXT NOT NULL);
CREATE TABLE workspaces(id TEXT PRIMARY KEY, path TEXT NOT NULL UNIQUE, title TEXT NOT NULL, position INTEGER NOT NULL);
CREATE TABLE launchers(id TEXT PRIMARY KEY, document TEXT NOT NULL);
CREATE INDEX notification_pending
  ON notification_outbox(json_extract(document,'$.state'), json_extract(document,'$.due_ms'));
CREATE INDEX notification_session ON notification_outbox(json_extract(document,'$.session_id'));
PRAGMA user_version=1;
