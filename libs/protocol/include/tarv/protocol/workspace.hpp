#pragma once
// Project folders the user added to the sidebar (workspaces) and the git
// worktrees the service created or adopted for them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarv/json/json.hpp"
#include "tarv/protocol/method_catalogue.hpp"
#include "tarv/protocol/session_operations.hpp"

namespace tarv::protocol {

struct Workspace {
  std::string id;  // the folder's canonical path
  std::string path;
  std::string title;
  std::int64_t position = 0;  // ascending; ties in order of addition
  // Null in lists when the service has no count; absent in WorkspaceSaved.
  std::optional<std::uint64_t> session_count;
  std::optional<std::uint64_t> active_session_count;
  std::optional<std::uint64_t> archived_session_count;
  friend bool operator==(const Workspace&, const Workspace&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<Workspace>);

struct WorkspaceListResult {
  std::vector<Workspace> workspaces;
  friend bool operator==(const WorkspaceListResult&, const WorkspaceListResult&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<WorkspaceListResult>);

struct WorkspaceUpsertParams {
  std::string cwd;
  std::optional<std::string> title;
  std::optional<std::int64_t> position;
  friend bool operator==(const WorkspaceUpsertParams&, const WorkspaceUpsertParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<WorkspaceUpsertParams>);

// A workspace as just stored: written with id, path, title and position
// only; its counts read as none (or as given, when a service sends them).
struct SavedWorkspace : Workspace {};
const json::RecordDescriptor& json_record(json::Tag<SavedWorkspace>);

struct WorkspaceSaved {
  SavedWorkspace workspace;
  friend bool operator==(const WorkspaceSaved&, const WorkspaceSaved&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<WorkspaceSaved>);

struct WorkspaceRef {
  std::string id;
  bool with_sessions = false;  // "workspace.remove" only
  friend bool operator==(const WorkspaceRef&, const WorkspaceRef&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<WorkspaceRef>);

struct WorkspaceOrder {
  std::vector<std::string> ids;  // every stored workspace, exactly once
  friend bool operator==(const WorkspaceOrder&, const WorkspaceOrder&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<WorkspaceOrder>);

struct Worktree {
  std::string path;  // identifies the worktree
  std::string workspace_id;
  std::string branch;
  std::string base;
  std::string purpose;
  std::int64_t created_ms = 0;
  bool missing = false;
  friend bool operator==(const Worktree&, const Worktree&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<Worktree>);

struct WorktreeCreateParams {
  std::string workspace_id;
  std::string purpose;
  std::optional<std::string> day;  // "%m%d" of the user's local day
  friend bool operator==(const WorktreeCreateParams&, const WorktreeCreateParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<WorktreeCreateParams>);

struct WorktreeAdoptParams {
  std::string workspace_id;
  std::string path;
  friend bool operator==(const WorktreeAdoptParams&, const WorktreeAdoptParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<WorktreeAdoptParams>);

struct WorktreeSaved {
  Worktree worktree;
  std::vector<std::string> copied;  // "worktree.create" only
  friend bool operator==(const WorktreeSaved&, const WorktreeSaved&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<WorktreeSaved>);

struct WorktreeRemoveParams {
  std::string path;
  bool delete_branch = false;
  friend bool operator==(const WorktreeRemoveParams&, const WorktreeRemoveParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<WorktreeRemoveParams>);

struct WorktreeRef {
  std::string path;
  friend bool operator==(const WorktreeRef&, const WorktreeRef&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<WorktreeRef>);

struct WorktreeState {
  bool exists = false;
  std::uint64_t uncommitted = 0;
  std::uint64_t unmerged = 0;
  bool merged = false;
  std::uint64_t live_sessions = 0;
  friend bool operator==(const WorktreeState&, const WorktreeState&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<WorktreeState>);

// A git worktree of the repository that no workspace has recorded yet.
struct ForeignWorktree {
  std::string path;
  std::optional<std::string> branch;  // none for a detached checkout
  friend bool operator==(const ForeignWorktree&, const ForeignWorktree&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<ForeignWorktree>);

struct ForeignWorktrees {
  std::vector<ForeignWorktree> worktrees;
  friend bool operator==(const ForeignWorktrees&, const ForeignWorktrees&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<ForeignWorktrees>);

// ---- typed descriptors ----

struct WorkspaceUpsert : RpcMethod<WorkspaceUpsertParams, WorkspaceSaved> {
  static constexpr std::string_view name = "workspace.upsert";
  static constexpr MethodTraits traits = desktop_keyed_operation;
};
struct WorkspaceRemove : RpcMethod<WorkspaceRef, Applied> {
  static constexpr std::string_view name = "workspace.remove";
  static constexpr MethodTraits traits = desktop_keyed_operation;
};
struct WorkspaceReorder : RpcMethod<WorkspaceOrder, Applied> {
  static constexpr std::string_view name = "workspace.reorder";
  static constexpr MethodTraits traits = desktop_keyed_operation;
};
struct WorktreeInspect : RpcMethod<WorktreeRef, WorktreeState> {
  static constexpr std::string_view name = "worktree.inspect";
  static constexpr MethodTraits traits = desktop_query;
};
struct WorktreeForeign : RpcMethod<WorkspaceRef, ForeignWorktrees> {
  static constexpr std::string_view name = "worktree.foreign";
  static constexpr MethodTraits traits = desktop_query;
};
struct WorktreeCreate : RpcMethod<WorktreeCreateParams, WorktreeSaved> {
  static constexpr std::string_view name = "worktree.create";
  static constexpr MethodTraits traits = desktop_operation;
};
struct WorktreeAdopt : RpcMethod<WorktreeAdoptParams, WorktreeSaved> {
  static constexpr std::string_view name = "worktree.adopt";
  static constexpr MethodTraits traits = desktop_operation;
};
struct WorktreeRemove : RpcMethod<WorktreeRemoveParams, Applied> {
  static constexpr std::string_view name = "worktree.remove";
  static constexpr MethodTraits traits = desktop_operation;
};
struct WorkspaceList : RpcMethod<NoParams, WorkspaceListResult> {
  static constexpr std::string_view name = "workspace.list";
  static constexpr MethodTraits traits = desktop_query;
};

}  // namespace tarv::protocol
