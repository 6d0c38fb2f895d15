#pragma once
// Where the palette's rows come from: the catalogue of the current mode
// built from the window's state, the matching rule that keeps and tiers
// rows for a query, and the ranking by section, tier and position.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "operations/handoff.hpp"
#include "palette/command.hpp"
#include "sidebar/sidebar_model.hpp"
#include "snippets/snippet_store.hpp"
#include "tarv/client/launcher.hpp"

namespace tarv::app::palette {

enum class PaletteMode : std::uint8_t { General, Agents, FileName, FileText };
std::string_view placeholder(PaletteMode mode);
// What the row list is called for assistive technology, by mode.
std::string_view list_label(PaletteMode mode);

struct Item {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  std::string title;
  std::string detail;
  std::optional<std::string> launcher;
  std::optional<std::string> hint;
  commands::Command command;
  std::string_view section;
  std::optional<std::string_view> blocked;
  std::optional<protocol::Tone> tone;
  std::string_view icon;
};

// What the catalogue reads of the window.
struct Inputs {
  std::span<const protocol::Session> sessions;
  std::span<const protocol::Session> found_sessions;
  std::span<const api::Launcher> launchers;
  std::span<const sidebar::ProjectGroup> groups;
  std::string default_command;
  bool synced = false;
  const protocol::Session* selected = nullptr;
  std::optional<std::filesystem::path> home;
  // The multi-project wall: open, holding a layout, holding the selection.
  bool wall_open = false;
  bool wall_has_layout = false;
  bool selected_on_wall = false;
  // The current folder, and whether it is one whose saved snippets are
  // offered (a registered project, or any folder when every folder counts).
  std::string folder;
  bool snippets_offered = false;
  // The saved snippets of the current folder, when they are offered.
  std::span<const snippets::Snippet> snippets;
  // The sidebar's layout mode: 0 automatic, 1 side by side, 2 stacked.
  unsigned char sidebar_layout = 0;
  // Text selected in the current terminal, cleaned for a hand-off, and the
  // agents of its project that may take it (the selection menu's entries).
  std::string material;
  std::span<const operations::SendEntry> send_entries;
};

// The tier of a row for a query (0 best), or none when it is dropped.
std::optional<int> match_tier(std::u32string_view query, std::string_view title,
                              std::string_view detail);
int section_rank(std::string_view section);
std::string project_title(std::span<const sidebar::ProjectGroup> groups, std::string_view path);
// Activity newest first (present before absent), then start time, then id.
bool session_order(const protocol::Session& a, const protocol::Session& b);

// The catalogue of a mode in catalogue order, before matching.
std::vector<Item> catalogue(PaletteMode mode, std::string_view query, const Inputs& in);
// Matched and ranked rows of the General and Agents modes.
std::vector<Item> items(PaletteMode mode, std::string_view query, const Inputs& in);
// The row a stored selection stands for among `rows` rows: the last one
// when the list has become shorter, 0 with no rows.
std::size_t clamp_selection(std::size_t selected, std::size_t rows);
// The row index the digit n + 1 launches.
std::optional<std::size_t> quick_launch_index(std::span<const Item> rows, std::size_t n);

}  // namespace tarv::app::palette
