#pragma once
// What the window remembers between runs ("desktop-view.json" in the data
// directory): the folder and run last shown, folded sidebar groups, pane
// layouts, the wall, right panels and sidebar sizes. Pane layouts are kept
// as opaque JSON values; their owner reads them.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/settings_file.hpp"
#include "tarv/json/json.hpp"

namespace tarv::options {

enum class SidebarLayoutMode : std::uint8_t { Auto, SideBySide, Stacked };
const json::EnumDescriptor& json_enum(json::Tag<SidebarLayoutMode>);

enum class RightPanel : std::uint8_t { Files, Changes };
const json::EnumDescriptor& json_enum(json::Tag<RightPanel>);

inline constexpr std::string_view view_state_file = "desktop-view.json";

struct ViewState {
  std::optional<std::string> cwd;
  std::optional<std::string> launch_id;
  std::optional<float> activity_width;  // read, never written back
  std::vector<std::string> collapsed;
  bool sidebar_hidden = false;
  json::Map<json::Value, json::KeyOrder::Bytes> layouts;
  std::optional<json::Value> wall;
  bool wall_open = false;
  std::optional<std::string> wall_return;
  json::Map<RightPanel, json::KeyOrder::Bytes> right_panels;
  std::optional<float> sidebar_projects_width;
  std::optional<float> sidebar_thread_width;
  std::optional<float> sidebar_projects_height;
  SidebarLayoutMode sidebar_layout_mode = SidebarLayoutMode::Auto;
  json::Map<std::string, json::KeyOrder::Bytes> last_session_by_project;
  bool close_background_explained = false;
};
const json::RecordDescriptor& json_record(json::Tag<ViewState>);

// Compact JSON; an error when the folder is not valid UTF-8 ("path contains
// invalid UTF-8 characters").
std::expected<std::string, std::string> write_view_state(const ViewState& state);
// Object or 16-element array form; any bad value makes the whole text fail.
std::expected<ViewState, std::string> read_view_state(std::string_view bytes);
// The file as read once at start: the record, the bytes it came from (the
// pane layouts are read from the same bytes by their owner), and the file
// moved aside when it could not be used.
struct ViewFile {
  ViewState state;
  std::string bytes;
  std::optional<settings_file::SetAside> set_aside;
};
// Folders, sidebar sizes and pane layouts of many projects; a file larger
// than this was not written by the window.
inline constexpr std::size_t view_state_max_bytes = 1024 * 1024;
// A missing file gives the default record; a refused or undecodable one is
// moved aside and gives the default record too.
ViewFile load_view_file(const std::filesystem::path& data_dir);
// The record alone of `load_view_file`.
ViewState read_view_state_file(const std::filesystem::path& data_dir);

}  // namespace tarv::options

namespace tarv::options {
// Replaces the file whole through the private-file writer: a new 0600
// temporary sibling (never an existing file or a link), synced, then
// renamed over it, so a crash never leaves half a file. The error is the
// system's message.
std::expected<void, std::string> write_view_state_file(const std::filesystem::path& data_dir,
                                                       const ViewState& state);
}  // namespace tarv::options
