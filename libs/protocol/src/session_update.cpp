#include "tarv/protocol/session_update.hpp"

namespace tarv::protocol {

const json::RecordDescriptor& json_record(json::Tag<Snapshot>) {
  static const auto d =
      json::Record<Snapshot>("Snapshot")
          .field("revision", &Snapshot::revision)
          .field("sessions", &Snapshot::sessions)
          .field("workspaces", &Snapshot::workspaces, json::defaulted, json::omittable)
          .field("launchers", &Snapshot::launchers, json::defaulted, json::omittable)
          .field("integrations", &Snapshot::integrations, json::defaulted, json::omittable)
          .field("worktrees", &Snapshot::worktrees, json::defaulted, json::omittable)
          .field("folder_session_counts", &Snapshot::folder_session_counts, json::if_non_empty,
                 json::defaulted, json::omittable)
          .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<SessionDelta>) {
  static const auto d =
      json::Record<SessionDelta>("SessionDelta")
          .field("revision", &SessionDelta::revision)
          .field("base_revision", &SessionDelta::base_revision)
          .field("upsert", &SessionDelta::upsert, json::if_non_empty, json::defaulted,
                 json::omittable)
          .field("remove", &SessionDelta::remove, json::if_non_empty, json::defaulted,
                 json::omittable)
          .field("workspaces", &SessionDelta::workspaces, json::if_present, json::omittable)
          .field("folder_session_counts", &SessionDelta::folder_session_counts, json::if_present,
                 json::omittable)
          .build();
  return d;
}

const json::UnionDescriptor& json_union(json::Tag<SessionUpdate>) {
  static const auto d = json::TaggedUnion<SessionUpdate>("SessionUpdate", "kind")
                            .variant("snapshot", "Snapshot")
                            .variant("delta", "Delta")
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<RevisionNotice>) {
  static const auto d = json::Record<RevisionNotice>("RevisionNotice")
                            .field("revision", &RevisionNotice::revision)
                            .build();
  return d;
}

}  // namespace tarv::protocol
