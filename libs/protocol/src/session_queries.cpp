#include "tarv/protocol/session_queries.hpp"

namespace tarv::protocol {

const json::RecordDescriptor& json_record(json::Tag<SessionSearchParams>) {
  static const auto d =
      json::Record<SessionSearchParams>("SessionSearchParams")
          .field("query", &SessionSearchParams::query)
          .field("cwd", &SessionSearchParams::cwd, json::if_present, json::omittable)
          .field("limit", &SessionSearchParams::limit, json::if_present, json::omittable)
          .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<SessionSearchResult>) {
  static const auto d = json::Record<SessionSearchResult>("SessionSearchResult")
                            .field("sessions", &SessionSearchResult::sessions)
                            .field("total_matches", &SessionSearchResult::total_matches)
                            .field("revision", &SessionSearchResult::revision)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<FolderSessionsParams>) {
  static const auto d =
      json::Record<FolderSessionsParams>("FolderSessionsParams")
          .field("cwd", &FolderSessionsParams::cwd)
          .field("before_activity_ms", &FolderSessionsParams::before_activity_ms, json::if_present,
                 json::omittable)
          .field("before_session_id", &FolderSessionsParams::before_session_id, json::if_present,
                 json::omittable)
          .field("exclude_session_ids", &FolderSessionsParams::exclude_session_ids,
                 json::if_non_empty, json::defaulted, json::omittable)
          .field("limit", &FolderSessionsParams::limit, json::if_present, json::omittable)
          .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<FolderSessionsPage>) {
  static const auto d =
      json::Record<FolderSessionsPage>("FolderSessionsPage")
          .field("cwd", &FolderSessionsPage::cwd)
          .field("sessions", &FolderSessionsPage::sessions)
          .field("has_more", &FolderSessionsPage::has_more)
          .field("remaining", &FolderSessionsPage::remaining)
          .field("vezu_before_activity_ms", &FolderSessionsPage::vezu_before_activity_ms,
                 json::if_present, json::omittable)
          .field("vezu_before_session_id", &FolderSessionsPage::vezu_before_session_id,
                 json::if_present, json::omittable)
          .field("revision", &FolderSessionsPage::revision)
          .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<ArchivedListParams>) {
  static const auto d =
      json::Record<ArchivedListParams>("ArchivedListParams")
          .field("offset", &ArchivedListParams::offset, json::if_present, json::omittable)
          .field("limit", &ArchivedListParams::limit, json::if_present, json::omittable)
          .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<ArchivedSessions>) {
  static const auto d = json::Record<ArchivedSessions>("ArchivedSessions")
                            .field("sessions", &ArchivedSessions::sessions)
                            .field("total", &ArchivedSessions::total)
                            .field("offset", &ArchivedSessions::offset)
                            .field("limit", &ArchivedSessions::limit)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<SessionLookup>) {
  static const auto d =
      json::Record<SessionLookup>("SessionLookup")
          .field("session_id", &SessionLookup::session_id, json::if_present, json::omittable)
          .field("launch_id", &SessionLookup::launch_id, json::if_present, json::omittable)
          .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<SessionFound>) {
  static const auto d =
      json::Record<SessionFound>("SessionFound").field("session", &SessionFound::session).build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<CoreStatusResult>) {
  using R = CoreStatusResult;
  static const auto d =
      json::Record<R>("CoreStatusResult")
          .field("pid", &R::pid, json::defaulted, json::omittable)
          .field("version", &R::version, json::defaulted, json::omittable)
          .field("executable", &R::executable, json::defaulted, json::omittable)
          .field("runtime_mode", &R::runtime_mode, json::defaulted, json::omittable)
          .field("image_health", &R::image_health, json::defaulted, json::omittable)
          .field("image_detail", &R::image_detail, json::if_present, json::omittable)
          .field("live_sessions", &R::live_sessions, json::defaulted, json::omittable)
          .field("resumable_live_sessions", &R::resumable_live_sessions, json::defaulted,
                 json::omittable)
          .field("stale_holders", &R::stale_holders, json::defaulted, json::omittable)
          .field("stale_holder_launches", &R::stale_holder_launches, json::if_non_empty,
                 json::defaulted, json::omittable)
          .field("set_aside_files", &R::set_aside_files, json::if_non_empty, json::defaulted,
                 json::omittable)
          .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<SetAsideFile>) {
  using R = SetAsideFile;
  static const auto d = json::Record<R>("SetAsideFile")
                            .field("file", &R::file)
                            .field("reason", &R::reason)
                            .field("kept_as", &R::kept_as, json::if_present, json::omittable)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<CoreShutdownParams>) {
  static const auto d = json::Record<CoreShutdownParams>("CoreShutdownParams")
                            .field("stop_sessions", &CoreShutdownParams::stop_sessions,
                                   json::defaulted, json::omittable)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<CoreShutdownResult>) {
  using R = CoreShutdownResult;
  static const auto d =
      json::Record<R>("CoreShutdownResult")
          .field("accepted", &R::accepted, json::defaulted, json::omittable)
          .field("stopped_sessions", &R::stopped_sessions, json::defaulted, json::omittable)
          .field("remaining_live_sessions", &R::remaining_live_sessions, json::defaulted,
                 json::omittable)
          .build();
  return d;
}

}  // namespace tarv::protocol
