-- What version 4 added to version 3: the worktrees table.
CREATE TABLE worktrees(
  path TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL,
  branch TEXT NOT NULL,
  base TEXT NOT NULL,
  purpose TEXT NOT NULL,
  created_ms INTEGER NOT NULL);
CREATE INDEX worktrees_workspace ON worktrees(workspace_id);
