#pragma once
// Incremental search of a screen's rows for a needle. The active area is
// searched again on every feed (it changes under the program's hands);
// the scrollback, which only grows at the bottom and is trimmed at the
// top, is searched once, a slice of rows per tick, with its matches kept
// as pins. Matches never cross from the scrollback into the active area:
// a line that straddles the two belongs to the active area's search.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/vt/terminal.hpp"
#include "viewer_state.hpp"

namespace tarv::vt {

struct SearchMatch {
  Pin start, end;  // first and last cell, both included
  friend bool operator==(const SearchMatch&, const SearchMatch&) = default;
};

struct MatchSpan {
  ScreenPoint start, end;
};

enum class SearchState : std::uint8_t { Idle = 0, InProgress = 1, Complete = 2 };

class TerminalSearch {
 public:
  // Rows of scrollback searched per tick.
  static constexpr std::uint64_t kRowsPerTick = 1000;

  // An empty needle (or one that is not UTF-8) stops searching.
  void set_needle(std::string_view utf8);
  bool active() const { return !needle_.empty(); }

  void feed(const Terminal& t);
  void tick(const Terminal& t) { scan_history(t, kRowsPerTick); }
  SearchState state() const;

  // Matches, newest (lowest on screen) first.
  std::uint64_t total() const { return active_.size() + history_.size(); }
  std::vector<MatchSpan> matches(const PinResolver& pins) const;
  std::optional<std::uint64_t> selected_index() const;
  const std::optional<SearchMatch>& selected() const { return selected_; }
  // Moves the selection to the next older (or newer) match, wrapping
  // around, and scrolls it into view. False without matches.
  bool select(const Terminal& t, Viewport& viewport, bool older);

 private:
  void reset();
  std::uint64_t boundary(const Terminal& t, const PinResolver& pins) const;
  // Searches the lines of rows [from, to); returns where the last whole line ended.
  std::uint64_t scan(const PinResolver& pins, std::uint64_t from, std::uint64_t to,
                     bool whole_lines_only, std::vector<SearchMatch>& out);
  void scan_history(const Terminal& t, std::uint64_t budget);
  const SearchMatch* nth(std::uint64_t i) const;

  std::u32string needle_;
  bool fed_ = false;
  ScreenKey screen_ = ScreenKey::Primary;
  std::uint16_t cols_ = 0;
  std::vector<SearchMatch> history_;  // top to bottom
  std::vector<SearchMatch> active_;   // top to bottom
  std::optional<Pin> cursor_;         // first scrollback row not searched yet (none: the top)
  bool history_done_ = false;
  std::optional<SearchMatch> selected_;
  // Scratch for one line: its code points and where each came from.
  std::u32string line_;
  std::vector<ScreenPoint> where_;
  std::vector<Cell> row_cells_;  // a packed scrollback row, read without unpacking its page
};

}  // namespace tarv::vt
