#include "tarv/phone/settings.hpp"

#include "tarv/json/parse.hpp"
#include "tarv/json/write.hpp"

namespace tarv::phone::settings {

const json::RecordDescriptor& json_record(json::Tag<Editor>) {
  static const auto d = json::Record<Editor>("Editor")
                            .field("executable", &Editor::executable)
                            .field("args", &Editor::args, json::defaulted)
                            .refuse_unknown()
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<Settings>) {
  using S = Settings;
  constexpr auto dflt = json::defaulted;
  static const auto d =
      json::Record<S>("Settings")
          .field("revision", &S::revision, dflt)
          .field("external_editor", &S::external_editor, json::always)
          .field("notifications_enabled", &S::notifications_enabled, dflt)
          .field("notifications_default_applied", &S::notifications_default_applied, dflt)
          .field("notification_sound", &S::notification_sound, dflt)
          .field("notify_attention", &S::notify_attention, dflt)
          .field("notify_completion", &S::notify_completion, dflt)
          .field("notify_failure", &S::notify_failure, dflt)
          .field("notification_detail", &S::notification_detail, dflt)
          .field("terminal_font_size", &S::terminal_font_size, dflt)
          .field("terminal_font_family", &S::terminal_font_family, json::always)
          .field("terminal_theme", &S::terminal_theme, dflt)
          .field("terminal_line_height", &S::terminal_line_height, dflt)
          .field("terminal_font_weight", &S::terminal_font_weight, dflt)
          .field("terminal_cell_width", &S::terminal_cell_width, dflt)
          .field("sidebar_width", &S::sidebar_width, dflt)
          .field("files_width", &S::files_width, dflt)
          .field("files_tree_width", &S::files_tree_width, dflt)
          .field("files_sort", &S::files_sort, dflt)
          .field("confirm_paste", &S::confirm_paste, dflt)
          .field("clipboard_write_enabled", &S::clipboard_write_enabled, dflt)
          .field("clipboard_write_default_applied", &S::clipboard_write_default_applied, dflt)
          .field("option_as_alt", &S::option_as_alt, dflt)
          .field("keep_awake", &S::keep_awake, dflt)
          .field("launch_in_login_shell", &S::launch_in_login_shell, dflt)
          .field("remote_push_enabled", &S::remote_push_enabled, dflt)
          .field("remote_push_only_when_away", &S::remote_push_only_when_away, dflt)
          .field("remote_push_include_title", &S::remote_push_include_title, dflt)
          .field("remote_tunnel_enabled", &S::remote_tunnel_enabled, dflt)
          .field("clipboard_read_enabled", &S::clipboard_read_enabled, json::never)
          .field("sidebar_sort", &S::sidebar_sort, json::never)
          .refuse_unknown()
          .build();
  return d;
}

protocol::SettingsResult Settings::answer() const {
  protocol::SettingsResult r;
  protocol::Settings& p = r.settings;
  if (external_editor) {
    p.external_editor =
        protocol::ExternalEditor{external_editor->executable, external_editor->args};
  }
  p.notifications_enabled = notifications_enabled;
  p.notification_sound = notification_sound;
  p.notify_attention = notify_attention;
  p.notify_completion = notify_completion;
  p.notify_failure = notify_failure;
  p.notification_detail = notification_detail;
  p.terminal_font_size = terminal_font_size;
  p.terminal_font_family = terminal_font_family;
  p.terminal_theme = terminal_theme;
  p.terminal_line_height = terminal_line_height;
  p.terminal_font_weight = terminal_font_weight;
  p.terminal_cell_width = terminal_cell_width;
  p.sidebar_width = sidebar_width;
  p.files_width = files_width;
  p.files_tree_width = files_tree_width;
  p.files_sort = files_sort;
  p.confirm_paste = confirm_paste;
  p.clipboard_write_enabled = clipboard_write_enabled;
  p.option_as_alt = option_as_alt;
  p.keep_awake = keep_awake;
  p.launch_in_login_shell = launch_in_login_shell;
  p.remote_push_enabled = remote_push_enabled;
  p.remote_push_only_when_away = remote_push_only_when_away;
  p.remote_push_include_title = remote_push_include_title;
  p.remote_tunnel_enabled = remote_tunnel_enabled;
  r.revision = revision;
  return r;
}

Result<void> validate(const Settings& s) {
  // The rules are the clients' own, over the members they see.
  if (auto code = protocol::settings_refusal(s.answer().settings)) return fail(std::string(*code));
  return {};
}

std::string file_text(const Settings& s, const json::Object& unknown) {
  if (unknown.empty()) return json::to_text(s, json::Style::Pretty);
  json::Value whole = json::to_value(s);
  for (const auto& m : unknown) whole.as_object().set(m.key, m.value);
  return json::write(whole, json::Style::Pretty);
}

json::Result<FileContent> read_file_text(std::string_view bytes) {
  auto whole = json::parse(bytes);
  if (!whole) return std::unexpected(whole.error());
  const json::Object* members = whole->if_object();
  // Not an object: the record reader says so in its own words.
  if (members == nullptr) {
    auto read = json::from_value<Settings>(*whole);
    if (!read) return std::unexpected(read.error());
    return FileContent{std::move(*read), {}};
  }
  const auto& record = json_record(json::Tag<Settings>{});
  json::Object known;
  FileContent out;
  for (const auto& m : *members) {
    if (record.find(m.key) >= 0)
      known.set(m.key, m.value);
    else
      out.unknown.set(m.key, m.value);
  }
  auto read = json::from_value<Settings>(json::Value(std::move(known)));
  if (!read) return std::unexpected(read.error());
  out.settings = std::move(*read);
  return out;
}

std::optional<Salvaged> salvage_file_text(std::string_view bytes) {
  auto whole = json::parse(bytes);
  if (!whole) return std::nullopt;
  const json::Object* members = whole->if_object();
  if (members == nullptr) return std::nullopt;
  const auto& record = json_record(json::Tag<Settings>{});
  // Each member is tried on top of those already taken, so a member is
  // kept exactly when the record still reads and passes every rule with it.
  Salvaged out;
  json::Value known = json::to_value(Settings{});
  for (const auto& m : *members) {
    if (record.find(m.key) < 0) {
      out.content.unknown.set(m.key, m.value);
      ++out.kept;
      continue;
    }
    json::Value trial = known;
    trial.as_object().set(m.key, m.value);
    auto read = json::from_value<Settings>(trial);
    if (!read || !validate(*read)) continue;
    known = std::move(trial);
    ++out.kept;
  }
  auto read = json::from_value<Settings>(known);
  if (!read) return std::nullopt;
  out.content.settings = std::move(*read);
  return out;
}

}  // namespace tarv::phone::settings
