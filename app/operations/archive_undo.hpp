#pragma once
// The offer to undo an archive: for 10 seconds after it was made, and only
// for the exact sessions that archive took out of the list.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::app::operations {

inline constexpr long long undo_window_ms = 10'000;

struct UndoTarget {
  std::string session_id;
  std::uint8_t run_kind = 0;
  friend bool operator==(const UndoTarget&, const UndoTarget&) = default;
};

struct ArchiveUndo {
  std::vector<UndoTarget> entries;
  std::string text;  // the sentence that offered it
  // Set once none of its sessions is listed any more: the list has caught
  // up with the archive, so a session listed after that came back.
  bool left_list = false;
};

// Whether an expiry started for `text` drops the offer held now.
bool undo_expires(const std::optional<ArchiveUndo>& held, const std::string& text);

// Whether the undo button shows: an offer is held and the status line
// still reads the sentence that made it (another message hides it, and
// the receipt check is not offered beside it).
bool undo_offered(const std::optional<ArchiveUndo>& held, std::string_view status_text);

// Whether the offer still names only sessions that archive took out of the
// list: none of its entries is among `listed_ids`, the sessions listed now.
bool undo_applies(const ArchiveUndo& undo, const std::vector<std::string>& listed_ids);

// The sentence after an undo: restored sessions, of which live agents and
// live terminals, and those that stayed archived.
std::string undo_text(std::size_t restored, std::size_t agents, std::size_t terminals,
                      std::size_t failed);

}  // namespace tarv::app::operations
