#pragma once
// Read-only queries on sessions (search, a folder's pages, the archive, one
// session) and the two service-control calls. None is an operation.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarv/domain/session.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/method_catalogue.hpp"
#include "tarv/protocol/rpc_envelope.hpp"

namespace tarv::protocol {

using domain::Session;

struct SessionSearchParams {
  std::string query;
  std::optional<std::string> cwd;
  std::optional<std::uint64_t> limit;  // the service: 25 when none, 0 as 1, at most 64
  friend bool operator==(const SessionSearchParams&, const SessionSearchParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<SessionSearchParams>);

struct SessionSearchResult {
  std::vector<Session> sessions;
  std::uint64_t total_matches = 0;
  std::uint64_t revision = 0;
  friend bool operator==(const SessionSearchResult&, const SessionSearchResult&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<SessionSearchResult>);

// One page of a folder's sessions; the cursor is the previous page's
// vezu_before_* values.
struct FolderSessionsParams {
  std::string cwd;
  std::optional<std::int64_t> before_activity_ms;
  std::optional<std::string> before_session_id;
  std::vector<std::string> exclude_session_ids;
  std::optional<std::uint64_t> limit;
  friend bool operator==(const FolderSessionsParams&, const FolderSessionsParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<FolderSessionsParams>);

struct FolderSessionsPage {
  std::string cwd;
  std::vector<Session> sessions;
  bool has_more = false;
  std::uint64_t remaining = 0;
  std::optional<std::int64_t> vezu_before_activity_ms;  // present when has_more
  std::optional<std::string> vezu_before_session_id;
  std::uint64_t revision = 0;
  friend bool operator==(const FolderSessionsPage&, const FolderSessionsPage&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<FolderSessionsPage>);

struct ArchivedListParams {
  std::optional<std::uint64_t> offset;
  std::optional<std::uint64_t> limit;
  friend bool operator==(const ArchivedListParams&, const ArchivedListParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<ArchivedListParams>);

struct ArchivedSessions {
  std::vector<Session> sessions;
  std::uint64_t total = 0;
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;
  friend bool operator==(const ArchivedSessions&, const ArchivedSessions&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<ArchivedSessions>);

// At least one of the two ids.
struct SessionLookup {
  std::optional<std::string> session_id;
  std::optional<std::string> launch_id;
  friend bool operator==(const SessionLookup&, const SessionLookup&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<SessionLookup>);

struct SessionFound {
  Session session;
  friend bool operator==(const SessionFound&, const SessionFound&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<SessionFound>);

// Every field has a default, so an older service's reply still reads.
// A file of the service's own that could not be used at its start (a
// folder, a FIFO or a link in its place, too large, damaged content): it
// was moved aside and the service runs on defaults.
struct SetAsideFile {
  std::string file;                    // its path below the data directory
  std::string reason;                  // as the reader or parser said it
  std::optional<std::string> kept_as;  // the copy's name beside it; none: not moved
  friend bool operator==(const SetAsideFile&, const SetAsideFile&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<SetAsideFile>);

struct CoreStatusResult {
  std::uint32_t pid = 0;
  std::string version;
  std::string executable;
  std::string runtime_mode;  // "external_runtime", "in_bundle", "development"
  std::string image_health;  // "intact", "stale", "severed"
  std::optional<std::string> image_detail;
  std::uint64_t live_sessions = 0;
  std::uint64_t resumable_live_sessions = 0;
  std::uint64_t stale_holders = 0;
  std::vector<std::string> stale_holder_launches;
  std::vector<SetAsideFile> set_aside_files;
  friend bool operator==(const CoreStatusResult&, const CoreStatusResult&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<CoreStatusResult>);

struct CoreShutdownParams {
  bool stop_sessions = false;  // false leaves the holders running for the next service
  friend bool operator==(const CoreShutdownParams&, const CoreShutdownParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<CoreShutdownParams>);

struct CoreShutdownResult {
  bool accepted = false;
  std::uint64_t stopped_sessions = 0;
  std::uint64_t remaining_live_sessions = 0;
  friend bool operator==(const CoreShutdownResult&, const CoreShutdownResult&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<CoreShutdownResult>);

// ---- typed descriptors ----

struct ArchivedList : RpcMethod<ArchivedListParams, ArchivedSessions> {
  static constexpr std::string_view name = "session.archived.list";
  static constexpr MethodTraits traits = desktop_query;
};
struct SessionGet : RpcMethod<SessionLookup, SessionFound> {
  static constexpr std::string_view name = "session.get";
  static constexpr MethodTraits traits = desktop_query;
};
struct SessionFolderList : RpcMethod<FolderSessionsParams, FolderSessionsPage> {
  static constexpr std::string_view name = "session.folder.list";
  static constexpr MethodTraits traits = desktop_query;
};
struct CoreStatus : RpcMethod<NoParams, CoreStatusResult> {
  static constexpr std::string_view name = "core.status";
  static constexpr MethodTraits traits = desktop_query;
};
struct SessionSearch : RpcMethod<SessionSearchParams, SessionSearchResult> {
  static constexpr std::string_view name = "session.search";
  static constexpr MethodTraits traits = desktop_query;
};
struct CoreShutdown : RpcMethod<CoreShutdownParams, CoreShutdownResult> {
  static constexpr std::string_view name = "core.shutdown";
  static constexpr MethodTraits traits = desktop_query;
};

}  // namespace tarv::protocol
