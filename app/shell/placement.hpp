#pragma once
// Where the workspace window reopens: display, position, size and state,
// kept in "desktop-window.json" in the data folder.

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/settings_file.hpp"
#include "tarv/json/json.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::placement {

inline constexpr std::string_view window_file = "desktop-window.json";

enum class Mode : unsigned char { Windowed, Maximized, Fullscreen };
const json::EnumDescriptor& json_enum(json::Tag<Mode>);

struct Place {
  Mode state = Mode::Windowed;
  // x, y, width, height in logical pixels, in the displays' coordinates.
  // For a maximized or full-screen window, the windowed rectangle before.
  std::array<float, 4> bounds{};
  std::optional<std::string> display;  // see display_id
  friend bool operator==(const Place&, const Place&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<Place>);

// A larger file than this was not written by the window.
inline constexpr std::size_t window_file_max_bytes = 16 * 1024;
struct Loaded {
  std::optional<Place> place;
  std::optional<settings_file::SetAside> set_aside;
};
// Reads the file; no place when it is missing, refused, malformed or not
// finite, and a file that could not be used is moved aside.
Loaded read_file(const std::filesystem::path& data_dir);
// The place alone of `read_file`.
std::optional<Place> load(const std::filesystem::path& data_dir);
std::optional<Place> read_place(std::string_view bytes);
std::string write_place(const Place& place);
// Replaces the file atomically; a failure is reported on standard error.
void write(const std::filesystem::path& data_dir, const Place& place);

// A display's lasting identifier. Linux displays have no UUID; their output
// name ("DP-1", "eDP-1") is what stays the same across runs.
std::optional<std::string> display_id(const ui::Display& display);

// The placement to store for the window's state now, or none when nothing
// changed since `previous` (or the window has no size yet).
std::optional<Place> note(Mode mode, ui::Bounds windowed, const std::optional<ui::Display>& on,
                          const std::optional<Place>& previous);
std::optional<Place> note(const ui::Window& window, const std::optional<Place>& previous);

// The displays as a window may cover them: each one's bounds become its
// work area (panels and docks left out), so a window opened in them stays
// clear of those.
std::vector<ui::Display> usable_displays(const ui::App& app);

struct Opening {
  Mode mode = Mode::Windowed;
  ui::Bounds bounds;
  std::optional<std::uint32_t> display;  // the UI layer's display id
};
// The bounds to open with, given the stored placement and the displays as
// the UI layer lists them.
Opening initial(const std::optional<Place>& place, std::span<const ui::Display> displays);
// The same applied to window options.
void apply(const Opening& opening, ui::WindowOptions& options);

}  // namespace tarv::placement
