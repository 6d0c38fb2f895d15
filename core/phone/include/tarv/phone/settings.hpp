#pragma once
// The service's preferences record: the record every client sees plus the
// revision, two one-time markers and two keys only ever read from old files.
// Its member order is the order of "preferences.json".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarv/json/json.hpp"
#include "tarv/phone/error.hpp"
#include "tarv/protocol/settings.hpp"

namespace tarv::phone::settings {

struct Editor {
  std::string executable;
  std::vector<std::string> args;
  friend bool operator==(const Editor&, const Editor&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<Editor>);

struct Settings {
  std::uint64_t revision = 0;
  std::optional<Editor> external_editor;
  bool notifications_enabled = true;
  bool notifications_default_applied = false;
  bool notification_sound = false;
  bool notify_attention = true;
  bool notify_completion = true;
  bool notify_failure = true;
  bool notification_detail = true;
  float terminal_font_size = 13.0F;
  std::optional<std::string> terminal_font_family;
  std::string terminal_theme = "system";
  float terminal_line_height = 1.35F;
  std::uint16_t terminal_font_weight = 400;
  float terminal_cell_width = 1.0F;
  float sidebar_width = 256.0F;
  float files_width = 380.0F;
  float files_tree_width = 220.0F;
  std::string files_sort = "name";
  bool confirm_paste = true;
  bool clipboard_write_enabled = true;
  bool clipboard_write_default_applied = false;
  std::string option_as_alt = "auto";
  bool keep_awake = true;
  bool launch_in_login_shell = true;
  bool remote_push_enabled = true;
  bool remote_push_only_when_away = true;
  bool remote_push_include_title = false;
  // Off until the user switches it on: a tunnel reaches local ports.
  bool remote_tunnel_enabled = false;
  // Read from files that still hold them; never written or answered.
  std::optional<bool> clipboard_read_enabled;
  std::optional<std::string> sidebar_sort;

  friend bool operator==(const Settings&, const Settings&) = default;

  // What clients see: the record without markers and retired keys.
  [[nodiscard]] protocol::SettingsResult answer() const;
};
const json::RecordDescriptor& json_record(json::Tag<Settings>);

// The first broken rule's code ("invalid_terminal_font_size"), if any.
Result<void> validate(const Settings& s);

// What a file holds: the record, and the members this version does not
// know (a newer version wrote them): kept as they were and written back
// after the record's own keys, so a downgrade loses nothing.
struct FileContent {
  Settings settings;
  json::Object unknown;
};

// The file's text: pretty JSON, every written key in record order, then
// the unknown members.
std::string file_text(const Settings& s, const json::Object& unknown = {});
// Reads a file's text; any syntax or type fault of a known key is the
// reader's text.
json::Result<FileContent> read_file_text(std::string_view bytes);

// What can still be used of a file `read_file_text` or the rules refused:
// every member that reads and passes the rules on its own keeps its value,
// the rest take their defaults. `kept` is the number of members taken over
// (known or unknown); none at all when the text is not one JSON object.
struct Salvaged {
  FileContent content;
  std::size_t kept = 0;
};
std::optional<Salvaged> salvage_file_text(std::string_view bytes);

}  // namespace tarv::phone::settings
