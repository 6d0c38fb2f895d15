#include "tarv/protocol/phone_sidebar.hpp"

#include "tarv/json/record.hpp"

namespace tarv::protocol {

const json::EnumDescriptor& json_enum(json::Tag<Tone>) {
  static const auto d = json::Enum<Tone>("Tone")
                            .value(Tone::Attention, "attention")
                            .value(Tone::Working, "working")
                            .value(Tone::Done, "done")
                            .value(Tone::Failed, "failed")
                            .value(Tone::Idle, "idle")
                            .value(Tone::Muted, "muted")
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<Row>) {
  static const auto d = json::Record<Row>("Row")
                            .field("launch_id", &Row::launch_id)
                            .field("session_id", &Row::session_id)
                            .field("title", &Row::title)
                            .field("label", &Row::label)
                            .field("tone", &Row::tone)
                            .field("unread", &Row::unread)
                            .field("pinned", &Row::pinned)
                            .field("live", &Row::live)
                            .field("launcher_id", &Row::launcher_id)
                            .field("tool", &Row::tool, json::if_present)
                            .field("activity_ms", &Row::activity_ms, json::if_present)
                            .field("read_turn", &Row::read_turn, json::if_present)
                            .field("marked_unread", &Row::marked_unread)
                            .field("restartable", &Row::restartable)
                            .field("resumable", &Row::resumable)
                            .field("auto_resumable", &Row::auto_resumable)
                            .field("restart_mode", &Row::restart_mode, json::if_present)
                            .field("context", &Row::context, json::if_present)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<Group>) {
  static const auto d =
      json::Record<Group>("Group")
          .field("cwd", &Group::cwd)
          .field("title", &Group::title)
          .field("rows", &Group::rows)
          .field("folded", &Group::folded)
          .field("worktrees", &Group::worktrees, json::if_non_empty, json::defaulted)
          .field("can_start", &Group::can_start)
          .build();
  return d;
}

}  // namespace tarv::protocol
