#pragma once
// Where each session of the synced list stands, by session id: a delta
// over ten thousand sessions finds the few it names without reading the
// list. The list is the truth and the window edits it elsewhere too (read
// marks, pages of older sessions): a position is used only after the
// session there is seen to carry the id, an id the index lacks is looked
// for in the list before it counts as new, and the index is built again
// when the list moved behind it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarv/protocol/session_update.hpp"

namespace tarv::app::sync {

class SessionPositions {
 public:
  // The position of `session_id` in `sessions`; none when the list does
  // not hold it.
  std::optional<std::size_t> find(const std::vector<protocol::Session>& sessions,
                                  std::string_view session_id);
  // The list now holds its session at `at`: a replacement in place or one
  // appended by the caller.
  void placed(const std::vector<protocol::Session>& sessions, std::size_t at);
  // Forgets every position: the list lost sessions.
  void clear() { stamp_.reset(); }

 private:
  struct Stamp {
    std::size_t size = 0;
    const protocol::Session* data = nullptr;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  static Stamp stamp_of(const std::vector<protocol::Session>& sessions) {
    return {sessions.size(), sessions.data()};
  }
  void rebuild(const std::vector<protocol::Session>& sessions);

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> at_;
  std::optional<Stamp> stamp_;
};

}  // namespace tarv::app::sync
