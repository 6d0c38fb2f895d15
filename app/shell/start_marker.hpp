#pragma once
// Starts that have not settled. Each start counts itself in
// "desktop-starting" in the data directory before it shows the remembered
// view, and the count is cleared once the window has run a while or its
// run ended on its own (a quit, a signal it answered). A view
// that brought the window down while starting twice in a row is not shown
// a third time: the view-state file is set aside (kept beside itself, said
// once in the window) and the window opens on defaults, so it can always be
// opened again.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include "shell/view_state.hpp"

namespace tarv::options {

inline constexpr std::string_view start_marker_file = "desktop-starting";
// Starts in a row that ended before settling, after which the view is
// no longer shown.
inline constexpr int unsettled_starts_limit = 2;
// How long a start runs before it counts as settled.
inline constexpr std::chrono::seconds settle_time{10};

// Starts counted and not cleared; 0 when there is no marker or it cannot
// be read.
int unsettled_starts(const std::filesystem::path& data_dir);

// The view for this start, or the defaults with the file set aside after
// too many unsettled starts; this start is counted.
ViewFile load_view_for_start(
    const std::filesystem::path& data_dir,
    const std::function<ViewFile(const std::filesystem::path&)>& load = load_view_file);

// This start has settled, or its run ended on its own: the count goes.
void mark_settled(const std::filesystem::path& data_dir);

}  // namespace tarv::options
