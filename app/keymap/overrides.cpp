#include "keymap/overrides.hpp"

#include <algorithm>
#include <charconv>

#include "keymap/shortcuts.hpp"
#include "tarv/json/parse.hpp"
#include "tarv/json/write.hpp"

namespace tarv::keymap {
namespace {

std::vector<std::string> defaults_of(const Shortcut& row) {
  return {row.defaults.begin(), row.defaults.end()};
}

// "f" then a decimal 0..255, with an optional "+" before the number.
bool is_function_key(std::string_view key) {
  if (key.size() < 2 || key[0] != 'f') return false;
  auto digits = key.substr(1);
  if (digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return ec == std::errc{} && end == digits.data() + digits.size() && value <= 255;
}

bool is_session_jump(const ui::Keystroke& k) {
  const auto& m = k.modifiers;
  return m.platform && !m.control && !m.alt && !m.shift && !m.function && k.key.size() == 1 &&
         k.key[0] >= '1' && k.key[0] <= '9';
}

// Two texts name the same key when they are equal in canonical form, or
// when they stand for the same Linux chord ("cmd-alt-x" and "ctrl-alt-x"
// are both Ctrl+Alt+X here).
bool same_key(std::string_view a, std::string_view b) {
  auto ka = ui::parse_keystroke(a);
  auto kb = ui::parse_keystroke(b);
  if (!ka || !kb) return a == b;
  return *ka == *kb || ui::chord_for(*ka) == ui::chord_for(*kb);
}

bool is_fixed(std::string_view keystroke) {
  for (const auto& row : fixed_on())
    for (auto key : row.keystrokes)
      if (same_key(key, keystroke)) return true;
  return false;
}

// The first other row whose keys in force include `canonical`.
const Shortcut* taken_by(const Overrides& map, std::string_view id, std::string_view keystroke) {
  for (const auto& row : shortcuts()) {
    if (row.id == id) continue;
    for (const auto& key : keys(map, row.id))
      if (same_key(key, keystroke)) return &row;
  }
  return nullptr;
}

std::string replace_placeholders(std::string_view format, std::initializer_list<std::string> args) {
  std::string out;
  auto arg = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format.substr(i, 2) == "{}" && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> keys(const Overrides& map, std::string_view id) {
  if (auto it = map.find(id); it != map.end()) return it->second;
  if (const auto* row = find_shortcut(id)) return defaults_of(*row);
  return {};
}

std::string label(std::string_view keystroke) {
  auto parsed = ui::parse_keystroke(keystroke);
  if (!parsed) return std::string(keystroke);
  return ui::chord_label(ui::chord_for(*parsed));
}

std::string hint(const Overrides& map, std::string_view id) {
  auto list = keys(map, id);
  return list.empty() ? std::string() : label(list.front());
}

std::string titled(std::string_view title, const Overrides& map, std::string_view id) {
  auto h = hint(map, id);
  if (h.empty()) return std::string(title);
  return std::string(title) + "（" + h + "）";
}

std::string normalize(std::string_view keystroke) {
  auto parsed = ui::parse_keystroke(keystroke);
  if (!parsed) return std::string(keystroke);
  return ui::format_keystroke(*parsed);
}

bool reserved(std::string_view keystroke) {
  auto parsed = ui::parse_keystroke(keystroke);
  if (!parsed) return true;
  const auto& m = parsed->modifiers;
  if (!m.platform && !is_function_key(parsed->key) && !(m.control && m.alt)) return true;
  if (is_session_jump(*parsed)) return true;
  return is_fixed(keystroke);
}

namespace {

// The file names keys as a Linux keyboard shows them: the primary
// modifier is written "ctrl" ("cmd-r", Ctrl+Shift+R here, as
// "ctrl-shift-r"). Ctrl+Super chords keep their "ctrl-cmd" form.
std::string to_file(std::string_view key) {
  auto parsed = ui::parse_keystroke(key);
  if (!parsed) return std::string(key);
  const ui::Chord c = ui::chord_for(*parsed);
  if (c.super) return ui::format_keystroke(*parsed);
  return ui::format_keystroke(
      ui::Keystroke{{.control = c.ctrl, .alt = c.alt, .shift = c.shift}, c.key, {}});
}

// A key read from the file: one written the Linux way ("ctrl-shift-r")
// stands for the key the table names with "cmd"; a "cmd" key, as older
// files hold them, is kept as written.
std::string from_file(std::string key) {
  auto parsed = ui::parse_keystroke(key);
  if (!parsed || parsed->modifiers.platform || !parsed->modifiers.control) return key;
  auto own = ui::format_keystroke(ui::keystroke_for(ui::chord_for(*parsed)));
  return reserved(own) ? key : own;
}

}  // namespace

std::optional<std::string> conflict(const Overrides& map, std::string_view id,
                                    std::string_view keystroke) {
  if (!ui::parse_keystroke(keystroke)) return "无法识别这个按键";
  if (reserved(keystroke))
    return replace_placeholders("{} 是终端或系统保留的按键，或缺少 {} 修饰键",
                                {label(keystroke), "Ctrl"});
  auto canonical = normalize(keystroke);
  if (const auto* row = taken_by(map, id, canonical))
    return replace_placeholders("{} 已经用于“{}”", {label(canonical), std::string(row->title)});
  return std::nullopt;
}

std::expected<Overrides, std::string> assign(const Overrides& map, std::string_view id,
                                             std::string_view keystroke) {
  if (auto message = conflict(map, id, keystroke)) return std::unexpected(*message);
  const auto* row = find_shortcut(id);
  if (!row) return std::unexpected("没有这个快捷键");
  auto canonical = normalize(keystroke);
  Overrides out = map;
  if (!row->defaults.empty() && canonical == normalize(row->defaults.front())) {
    out.erase(std::string(id));
  } else {
    out[std::string(id)] = {canonical};
  }
  return out;
}

std::expected<Overrides, std::string> reset(const Overrides& map, std::string_view id) {
  Overrides out = map;
  if (auto it = out.find(id); it != out.end()) out.erase(it);
  if (const auto* row = find_shortcut(id))
    for (auto key : row->defaults)
      if (auto message = conflict(out, id, key))
        return std::unexpected(
            replace_placeholders("没有恢复：默认按键{}，请先改掉那一项", {*message}));
  return out;
}

std::optional<std::string> recorded(const ui::Keystroke& press) {
  if (press.key.empty() || ui::is_modifier_key(press.key)) return std::nullopt;
  return normalize(ui::format_keystroke(press));
}

Overrides read_overrides(std::string_view bytes) {
  return read_overrides_checked(bytes).value_or(Overrides{});
}

std::expected<Overrides, std::string> read_overrides_checked(std::string_view bytes) {
  auto value = json::parse(bytes);
  if (!value) return std::unexpected(value.error().text());
  if (!value->is_object()) return std::unexpected("shortcuts file is not an object");
  // The file's members in their order; the shape must hold throughout.
  std::vector<std::pair<std::string, std::vector<std::string>>> members;
  for (const auto& member : value->as_object()) {
    if (!member.value.is_array())
      return std::unexpected("shortcut " + member.key + " is not a list of keys");
    std::vector<std::string> list;
    for (const auto& key : member.value.as_array()) {
      if (!key.is_string())
        return std::unexpected("shortcut " + member.key + " has a key that is not text");
      list.push_back(from_file(key.as_string()));
    }
    members.emplace_back(member.key, std::move(list));
  }
  std::erase_if(members, [](const auto& m) {
    return !find_shortcut(m.first) ||
           std::ranges::any_of(m.second, [](const std::string& k) { return reserved(k); });
  });
  // A hand edit may give one key to two rows. Drop the later member of
  // each clash (a row on its defaults counts as earlier than any member,
  // since its keys were there first) until no two rows share a key.
  auto index_of = [&](std::string_view id) -> std::ptrdiff_t {
    auto it =
        std::ranges::find(members, id, &std::pair<std::string, std::vector<std::string>>::first);
    return it == members.end() ? -1 : it - members.begin();
  };
  for (bool dropped = true; dropped;) {
    dropped = false;
    Overrides map(members.begin(), members.end());
    for (std::size_t i = 0; i < members.size() && !dropped; ++i) {
      for (const auto& key : members[i].second) {
        const auto* other = taken_by(map, members[i].first, key);
        if (!other) continue;
        auto j = index_of(other->id);
        members.erase(members.begin() + (j > std::ptrdiff_t(i) ? j : std::ptrdiff_t(i)));
        dropped = true;
        break;
      }
    }
  }
  return Overrides(members.begin(), members.end());
}

std::string write_overrides(const Overrides& map) {
  json::Object object;
  for (const auto& [id, list] : map) {
    json::Array keys_array;
    for (const auto& key : list) keys_array.emplace_back(to_file(key));
    object.set(id, json::Value(std::move(keys_array)));
  }
  return json::write(json::Value(std::move(object)), json::Style::Pretty);
}

}  // namespace tarv::keymap
