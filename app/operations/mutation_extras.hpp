#pragma once
// What a started mutation carries to its reply besides its method: the
// fixed success sentence, the run an archive takes out of the window and
// the undo offer it makes once it succeeded.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarv/protocol/session_operations.hpp"

namespace tarv::app::operations {

// How an archived session comes back on undo: 0 its run had ended, 1 a
// live agent (resumed), 2 a live plain command (read-only, re-run by hand).
std::uint8_t run_kind(const protocol::Session& s);

// Whether the reply of `method` may have changed the service's catalogue
// (projects, launchers), which the window then reads again.
bool changes_catalogue(std::string_view method);

struct UndoEntry {
  std::string session_id;
  std::uint8_t run_kind = 0;
  std::string title;
  friend bool operator==(const UndoEntry&, const UndoEntry&) = default;
};

struct MutationExtras {
  std::optional<std::string> success_text;
  std::optional<std::string> archived_launch;
  std::optional<UndoEntry> undo;
  // The folder of a removed project, which the window moves off.
  std::optional<std::string> left_folder;
};

}  // namespace tarv::app::operations
