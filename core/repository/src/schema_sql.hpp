#pragma once
// The schema's SQL text. Generated columns read the session document with
// the JSON extractor so the hot-window, folder, archive and identity
// queries can use indexes.

namespace tarv::repository::schema::text {

inline constexpr const char* base_tables = R"sql(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  session_id TEXT PRIMARY KEY,
  launch_id TEXT NOT NULL UNIQUE,
  document TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS operations(
  caller TEXT NOT NULL,
  request TEXT NOT NULL,
  document TEXT NOT NULL,
  PRIMARY KEY(caller, request));
INSERT OR IGNORE INTO meta VALUES('revision','0');
)sql";

inline constexpr const char* archived_column =
    "ALTER TABLE sessions ADD COLUMN archived INTEGER GENERATED ALWAYS AS "
    "(coalesce(json_extract(document,'$.details.archived'),0)) VIRTUAL";
inline constexpr const char* workspace_path_column =
    "ALTER TABLE sessions ADD COLUMN workspace_path TEXT GENERATED ALWAYS AS "
    "(json_extract(document,'$.cwd')) VIRTUAL";
inline constexpr const char* archive_time_column =
    "ALTER TABLE sessions ADD COLUMN archive_time INTEGER GENERATED ALWAYS AS "
    "(coalesce(json_extract(document,'$.details.archived_at_ms'),0)) VIRTUAL";

inline constexpr const char* business_tables = R"sql(
CREATE INDEX IF NOT EXISTS sessions_archived ON sessions(archived);
CREATE INDEX IF NOT EXISTS sessions_archive_order ON sessions(archived, archive_time DESC);
CREATE INDEX IF NOT EXISTS sessions_workspace ON sessions(workspace_path);
CREATE TABLE IF NOT EXISTS session_tombstones(
  session_id TEXT NOT NULL,
  launch_id TEXT NOT NULL,
  removed_at INTEGER NOT NULL,
  PRIMARY KEY(session_id, launch_id));
CREATE TABLE IF NOT EXISTS business_runtime(session_id TEXT PRIMARY KEY, document TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS metadata_requests(session_id TEXT PRIMARY KEY, trigger INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS official_events(
  event_id TEXT PRIMARY KEY,
  session_id TEXT NOT NULL,
  document TEXT NOT NULL,
  disposition TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS official_events_session ON official_events(session_id, disposition);
CREATE TABLE IF NOT EXISTS notification_outbox(
  key TEXT PRIMARY KEY,
  delivery_id TEXT NOT NULL,
  document TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS integrations(
  provider_id TEXT PRIMARY KEY,
  revision TEXT NOT NULL,
  enabled INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS integration_verifications(
  provider_id TEXT PRIMARY KEY,
  revision TEXT NOT NULL,
  source TEXT NOT NULL,
  launch_id TEXT);
CREATE TABLE IF NOT EXISTS integration_diagnostics(provider_id TEXT PRIMARY KEY, document TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS integration_health(provider_id TEXT PRIMARY KEY, document TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS workspaces(
  id TEXT PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  title TEXT NOT NULL,
  position INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS launchers(id TEXT PRIMARY KEY, document TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS notification_pending
  ON notification_outbox(json_extract(document,'$.state'), json_extract(document,'$.due_ms'));
CREATE INDEX IF NOT EXISTS notification_session
  ON notification_outbox(json_extract(document,'$.session_id'));
)sql";

inline constexpr const char* worktrees = R"sql(
CREATE TABLE IF NOT EXISTS worktrees(
  path TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL,
  branch TEXT NOT NULL,
  base TEXT NOT NULL,
  purpose TEXT NOT NULL,
  created_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS worktrees_workspace ON worktrees(workspace_id);
)sql";

// The five columns of the last step, in the order they are added.
struct Column {
  const char* name;
  const char* add;
};
inline constexpr Column session_columns[] = {
    {"phase",
     "ALTER TABLE sessions ADD COLUMN phase TEXT GENERATED ALWAYS AS "
     "(coalesce(json_extract(document,'$.phase'),'unknown')) VIRTUAL"},
    {"provider_id",
     "ALTER TABLE sessions ADD COLUMN provider_id TEXT GENERATED ALWAYS AS "
     "(json_extract(document,'$.details.provider_id')) VIRTUAL"},
    {"provider_session_id",
     "ALTER TABLE sessions ADD COLUMN provider_session_id TEXT GENERATED ALWAYS AS "
     "(json_extract(document,'$.details.provider_session_id')) VIRTUAL"},
    {"activity_ms",
     "ALTER TABLE sessions ADD COLUMN activity_ms INTEGER GENERATED ALWAYS AS (max("
     "coalesce(json_extract(document,'$.details.started_at_ms'),0),"
     "coalesce(json_extract(document,'$.details.state_since_ms'),0),"
     "coalesce(json_extract(document,'$.details.attention.occurredAt'),0),"
     "coalesce(json_extract(document,'$.details.physical_end.observed_at_ms'),0))) VIRTUAL"},
    {"always_hot",
     "ALTER TABLE sessions ADD COLUMN always_hot INTEGER GENERATED ALWAYS AS (CASE WHEN "
     "coalesce(json_extract(document,'$.phase'),'unknown') IN ('starting','running','unknown') "
     "OR json_extract(document,'$.agent_state')='waiting' "
     "OR coalesce(json_extract(document,'$.details.pinned'),0)<>0 "
     "OR coalesce(json_extract(document,'$.details.unread'),0)<>0 "
     "OR coalesce(json_extract(document,'$.details.marked_unread'),0)<>0 "
     "OR json_extract(document,'$.details.attention') IS NOT NULL "
     "OR json_extract(document,'$.details.stashed') IS NOT NULL "
     "THEN 1 ELSE 0 END) VIRTUAL"},
};

inline constexpr const char* session_indexes = R"sql(
CREATE INDEX IF NOT EXISTS sessions_active_phase ON sessions(archived, phase);
CREATE INDEX IF NOT EXISTS sessions_provider_identity ON sessions(provider_id, provider_session_id)
  WHERE archived=0 AND provider_session_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS sessions_hot_window
  ON sessions(archived, always_hot, workspace_path, activity_ms DESC, session_id ASC);
CREATE INDEX IF NOT EXISTS sessions_folder_activity
  ON sessions(archived, workspace_path, activity_ms DESC, session_id ASC);
)sql";

}  // namespace tarv::repository::schema::text
