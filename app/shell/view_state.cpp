/*
 * Converts the window's saved view between its record and JSON text, and loads and stores that
 * text in the data directory. The descriptors drive both directions; writing adds a UTF-8 check
 * and leaves out the default layout mode. Loading does not fail towards its caller: it falls back
 * to the default record and passes on what was set aside. Storing returns its errors as text.
 */
#include "shell/view_state.hpp"

#include "tarv/platform/private_files.hpp"
#include "tarv/text/utf8.hpp"

namespace tarv::options {

// These names are the stored spelling: renaming one makes a saved file that uses it fail to decode
// as a whole.
const json::EnumDescriptor& json_enum(json::Tag<SidebarLayoutMode>) {
  static const auto d = json::Enum<SidebarLayoutMode>("SidebarLayoutMode")
                            .value(SidebarLayoutMode::Auto, "auto")
                            .value(SidebarLayoutMode::SideBySide, "side_by_side")
                            .value(SidebarLayoutMode::Stacked, "stacked")
                            .build();
  return d;
}

const json::EnumDescriptor& json_enum(json::Tag<RightPanel>) {
  static const auto d = json::Enum<RightPanel>("RightPanel")
                            .value(RightPanel::Files, "files")
                            .value(RightPanel::Changes, "changes")
                            .build();
  return d;
}

// Field order is the positional order of the array form.
const json::RecordDescriptor& json_record(json::Tag<ViewState>) {
  // Each field is defaulted, so an object may lack any of them and "{}" decodes. The argument
  // after that, where given, limits when the key is written; fields without one are written even
  // when null or empty. A field inserted in the middle would shift the later array positions.
  static const auto d =
      json::Record<ViewState>("ViewState")
          .field("cwd", &ViewState::cwd, json::defaulted)
          .field("launch_id", &ViewState::launch_id, json::defaulted)
          .field("activity_width", &ViewState::activity_width, json::defaulted, json::never)
          .field("collapsed", &ViewState::collapsed, json::defaulted)
          .field("sidebar_hidden", &ViewState::sidebar_hidden, json::defaulted)
          .field("layouts", &ViewState::layouts, json::defaulted)
          .field("wall", &ViewState::wall, json::defaulted)
          .field("wall_open", &ViewState::wall_open, json::defaulted)
          .field("wall_return", &ViewState::wall_return, json::defaulted)
          .field("right_panels", &ViewState::right_panels, json::defaulted, json::if_non_empty)
          .field("sidebar_projects_width", &ViewState::sidebar_projects_width, json::defaulted,
                 json::if_present)
          .field("sidebar_thread_width", &ViewState::sidebar_thread_width, json::defaulted,
                 json::if_present)
          .field("sidebar_projects_height", &ViewState::sidebar_projects_height, json::defaulted,
                 json::if_present)
          .field("sidebar_layout_mode", &ViewState::sidebar_layout_mode, json::defaulted)
          .field("last_session_by_project", &ViewState::last_session_by_project, json::defaulted,
                 json::if_non_empty)
          .field("close_background_explained", &ViewState::close_background_explained,
                 json::defaulted, json::if_true)
          .build();
  return d;
}

std::expected<std::string, std::string> write_view_state(const ViewState& state) {
  // A Linux path may hold arbitrary bytes, which JSON text cannot carry, so the folder is checked
  // before anything is converted.
  if (state.cwd && !text::is_valid_utf8(*state.cwd))
    return std::unexpected("path contains invalid UTF-8 characters");
  // Goes through a JSON value instead of straight to text, so that a key can still be removed.
  auto value = json::to_value(state);
  // "auto" is the default and is left out; the record writes every enum.
  if (state.sidebar_layout_mode == SidebarLayoutMode::Auto && value.is_object())
    value.as_object().erase("sidebar_layout_mode");
  return json::write(value);
}

std::expected<ViewState, std::string> read_view_state(std::string_view bytes) {
  auto state = json::from_bytes<ViewState>(bytes);
  if (!state) return std::unexpected(state.error().text());
  return std::move(*state);
}

ViewFile load_view_file(const std::filesystem::path& data_dir) {
  ViewFile out;
  auto loaded = settings_file::read(data_dir, view_state_file, view_state_max_bytes);
  // Taken before the early return, so the caller learns of a file set aside even when there are no
  // bytes to decode.
  out.set_aside = std::move(loaded.set_aside);
  if (!loaded.bytes) return out;
  auto state = read_view_state(*loaded.bytes);
  if (!state) {
    out.set_aside = settings_file::damaged(data_dir, view_state_file, state.error());
    return out;
  }
  // Record and bytes are filled together and only after decoding succeeded, so the layouts' owner
  // does not get bytes whose record was rejected.
  out.state = std::move(*state);
  out.bytes = std::move(*loaded.bytes);
  return out;
}

// Has the side effect of the full load: an undecodable file is set aside here too, but the caller
// is not told.
ViewState read_view_state_file(const std::filesystem::path& data_dir) {
  return load_view_file(data_dir).state;
}

}  // namespace tarv::options

namespace tarv::options {

std::expected<void, std::string> write_view_state_file(const std::filesystem::path& data_dir,
                                                       const ViewState& state) {
  // Encoding comes first, so a state that cannot be written leaves the existing file as it was.
  auto bytes = write_view_state(state);
  if (!bytes) return std::unexpected(bytes.error());
  auto written = platform::write_private_file_atomic(data_dir / view_state_file, *bytes);
  if (!written) return std::unexpected(written.error().chain());
  return {};
}

}  // namespace tarv::options
