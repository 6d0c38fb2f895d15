#pragma once
// The phone's sidebar as "remote.sidebar" sends it: project folders, their
// rows, and the colour class of each row's status word. The display
// library's sidebar projection fills them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarv/json/codec.hpp"
#include "tarv/json/value.hpp"
#include "tarv/protocol/restart_mode.hpp"

namespace tarv::protocol {

// The colour class of a status word.
enum class Tone : std::uint8_t {
  Attention,  // the agent waits for the user
  Working,    // a turn is being worked on
  Done,       // a turn finished
  Failed,     // a turn Failed
  Idle,       // nothing pending
  Muted,      // not known or not verified
};
const json::EnumDescriptor& json_enum(json::Tag<Tone>);

// One session as the service sends it to a paired phone.
struct Row {
  std::string launch_id;
  std::string session_id;
  std::string title;
  std::string label;
  Tone tone = Tone::Idle;
  bool unread = false;
  bool pinned = false;
  bool live = false;
  std::string launcher_id;
  std::optional<std::string> tool;  // only while a turn is worked on
  std::optional<std::int64_t> activity_ms;
  std::optional<std::uint64_t> read_turn;
  bool marked_unread = false;
  bool restartable = false;
  bool resumable = false;
  bool auto_resumable = false;
  std::optional<RestartMode> restart_mode;
  std::optional<std::string> context;  // the attention's text, when not blank
  friend bool operator==(const Row&, const Row&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<Row>);

// One project folder of the phone's sidebar.
struct Group {
  std::string cwd;
  std::string title;
  std::vector<Row> rows;
  std::vector<Row> folded;
  std::vector<Group> worktrees;  // a project's worktree groups; a worktree group has none
  bool can_start = false;
  friend bool operator==(const Group&, const Group&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<Group>);

}  // namespace tarv::protocol
