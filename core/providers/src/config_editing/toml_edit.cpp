#include "tarv/providers/toml_edit.hpp"

#include <algorithm>

namespace tarv::providers {

namespace {

bool bare_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

std::size_t skip_ws(std::string_view s, std::size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

// One key component at `i`; none on a syntax error.
std::optional<std::string> key_part(std::string_view s, std::size_t& i) {
  if (i >= s.size()) return std::nullopt;
  if (s[i] == '"') {
    std::string out;
    for (++i; i < s.size(); ++i) {
      if (s[i] == '"') {
        ++i;
        return out;
      }
      if (s[i] == '\\' && i + 1 < s.size()) {
        const char e = s[++i];
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
      } else {
        out += s[i];
      }
    }
    return std::nullopt;
  }
  if (s[i] == '\'') {
    const auto end = s.find('\'', i + 1);
    if (end == std::string_view::npos) return std::nullopt;
    std::string out(s.substr(i + 1, end - i - 1));
    i = end + 1;
    return out;
  }
  const std::size_t start = i;
  while (i < s.size() && bare_char(s[i])) ++i;
  if (i == start) return std::nullopt;
  return std::string(s.substr(start, i - start));
}

std::optional<TomlPath> dotted_key(std::string_view s, std::size_t& i) {
  TomlPath path;
  for (;;) {
    i = skip_ws(s, i);
    auto part = key_part(s, i);
    if (!part) return std::nullopt;
    path.push_back(std::move(*part));
    i = skip_ws(s, i);
    if (i < s.size() && s[i] == '.') {
      ++i;
      continue;
    }
    return path;
  }
}

bool starts_with(const TomlPath& path, const TomlPath& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Where a value that starts at `i` of `text` ends, following strings,
// arrays and inline tables over several lines. Advances `more` while the
// value is open at the end of `text`.
struct ValueScan {
  int depth = 0;
  enum class Str { none, basic, literal, ml_basic, ml_literal } str = Str::none;
};

// Feeds `s` from `i`; returns the end of the value within `s` when it closes
// in `s`, none when it continues on the next line.
std::optional<std::size_t> scan_value(std::string_view s, std::size_t i, ValueScan& st) {
  for (; i < s.size(); ++i) {
    const char c = s[i];
    switch (st.str) {
      case ValueScan::Str::basic:
        if (c == '\\')
          ++i;
        else if (c == '"')
          st.str = ValueScan::Str::none;
        continue;
      case ValueScan::Str::literal:
        if (c == '\'') st.str = ValueScan::Str::none;
        continue;
      case ValueScan::Str::ml_basic:
        if (c == '\\')
          ++i;
        else if (s.substr(i, 3) == "\"\"\"") {
          i += 2;
          while (i + 1 < s.size() && s[i + 1] == '"') ++i;
          st.str = ValueScan::Str::none;
        }
        continue;
      case ValueScan::Str::ml_literal:
        if (s.substr(i, 3) == "'''") {
          i += 2;
          while (i + 1 < s.size() && s[i + 1] == '\'') ++i;
          st.str = ValueScan::Str::none;
        }
        continue;
      case ValueScan::Str::none: break;
    }
    if (s.substr(i, 3) == "\"\"\"") {
      st.str = ValueScan::Str::ml_basic;
      i += 2;
    } else if (s.substr(i, 3) == "'''") {
      st.str = ValueScan::Str::ml_literal;
      i += 2;
    } else if (c == '"') {
      st.str = ValueScan::Str::basic;
    } else if (c == '\'') {
      st.str = ValueScan::Str::literal;
    } else if (c == '[' || c == '{') {
      ++st.depth;
    } else if (c == ']' || c == '}') {
      --st.depth;
    } else if (c == '#' && st.depth == 0) {
      break;
    } else if (c == '#') {
      // A comment inside a multi-line array runs to the end of the line.
      return std::nullopt;
    }
  }
  if (st.str == ValueScan::Str::ml_basic || st.str == ValueScan::Str::ml_literal || st.depth > 0)
    return std::nullopt;
  std::size_t end = std::min(i, s.size());
  while (end > 0 &&
         (s[end - 1] == ' ' || s[end - 1] == '\t' || s[end - 1] == '\n' || s[end - 1] == '\r'))
    --end;
  return end;
}

}  // namespace

Result<TomlDocument> TomlDocument::parse(std::string text) {
  TomlDocument doc;
  std::vector<std::string> raw;
  for (std::size_t start = 0; start < text.size();) {
    auto nl = text.find('\n', start);
    const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
    raw.push_back(text.substr(start, end - start));
    start = end;
  }
  TomlPath table;
  for (std::size_t n = 0; n < raw.size(); ++n) {
    Line line;
    line.text = raw[n];
    std::string_view s = line.text;
    std::size_t i = skip_ws(s, 0);
    if (i >= s.size() || s[i] == '\n' || s[i] == '\r' || s[i] == '#') {
      doc.lines_.push_back(std::move(line));
      continue;
    }
    if (s[i] == '[') {
      const bool array = i + 1 < s.size() && s[i + 1] == '[';
      i += array ? 2 : 1;
      auto path = dotted_key(s, i);
      if (!path || i >= s.size() || s[i] != ']') return fail("agent_config_invalid");
      i += array ? 2 : 1;
      i = skip_ws(s, i);
      if (i < s.size() && s[i] != '#' && s[i] != '\n' && s[i] != '\r')
        return fail("agent_config_invalid");
      line.type = array ? Line::Type::array_header : Line::Type::header;
      line.path = *path;
      table = *path;
      if (array) table.push_back("\x01array");  // entries of an array of tables are not addressed
      doc.lines_.push_back(std::move(line));
      continue;
    }
    auto key = dotted_key(s, i);
    if (!key || i >= s.size() || s[i] != '=') return fail("agent_config_invalid");
    i = skip_ws(s, i + 1);
    line.type = Line::Type::pair;
    line.path = table;
    line.path.insert(line.path.end(), key->begin(), key->end());
    line.value_begin = i;
    ValueScan st;
    auto end = scan_value(s, i, st);
    // A value open at the end of its line takes the following lines in.
    while (!end && n + 1 < raw.size()) {
      const std::size_t offset = line.text.size();
      line.text += raw[++n];
      auto more = scan_value(std::string_view(line.text).substr(offset), 0, st);
      if (more) end = offset + *more;
    }
    if (!end || *end <= i) return fail("agent_config_invalid");
    line.value_end = *end;
    doc.lines_.push_back(std::move(line));
  }
  return doc;
}

const TomlDocument::Line* TomlDocument::pair(const TomlPath& table, std::string_view key) const {
  TomlPath full = table;
  full.emplace_back(key);
  for (const auto& l : lines_)
    if (l.type == Line::Type::pair && l.path == full) return &l;
  return nullptr;
}

TomlDocument::Kind TomlDocument::kind(const TomlPath& path) const {
  for (const auto& l : lines_) {
    if (l.type == Line::Type::pair && l.path == path)
      return std::string_view(l.text).substr(l.value_begin).starts_with("{") ? Kind::inline_table
                                                                             : Kind::other;
  }
  for (const auto& l : lines_)
    if ((l.type == Line::Type::header && starts_with(l.path, path)) ||
        (l.type == Line::Type::pair && l.path.size() > path.size() && starts_with(l.path, path)))
      return Kind::table;
  return Kind::missing;
}

std::optional<std::string> TomlDocument::raw(const TomlPath& table, std::string_view key) const {
  if (const Line* l = pair(table, key))
    return l->text.substr(l->value_begin, l->value_end - l->value_begin);
  // Inside an inline table: { key = value, ... }
  if (table.empty()) return std::nullopt;
  TomlPath parent(table.begin(), table.end() - 1);
  const Line* holder = pair(parent, table.back());
  if (!holder) return std::nullopt;
  std::string_view body = std::string_view(holder->text)
                              .substr(holder->value_begin, holder->value_end - holder->value_begin);
  if (!body.starts_with("{")) return std::nullopt;
  std::size_t i = 1;
  while (i < body.size()) {
    auto k = dotted_key(body, i);
    if (!k || i >= body.size() || body[i] != '=') return std::nullopt;
    i = skip_ws(body, i + 1);
    const std::size_t start = i;
    ValueScan st;
    std::size_t end = start;
    for (; end < body.size(); ++end) {  // up to the next top-level "," or "}"
      const char c = body[end];
      if (st.str == ValueScan::Str::basic) {
        if (c == '\\')
          ++end;
        else if (c == '"')
          st.str = ValueScan::Str::none;
        continue;
      }
      if (c == '"')
        st.str = ValueScan::Str::basic;
      else if (c == '[' || c == '{')
        ++st.depth;
      else if ((c == ']' || c == '}') && st.depth > 0)
        --st.depth;
      else if ((c == ',' || c == '}') && st.depth == 0)
        break;
    }
    std::size_t trimmed = end;
    while (trimmed > start && (body[trimmed - 1] == ' ' || body[trimmed - 1] == '\t')) --trimmed;
    if (k->size() == 1 && (*k)[0] == key) return std::string(body.substr(start, trimmed - start));
    i = end + 1;
  }
  return std::nullopt;
}

std::optional<bool> TomlDocument::boolean(const TomlPath& table, std::string_view key) const {
  auto v = raw(table, key);
  if (v == "true") return true;
  if (v == "false") return false;
  return std::nullopt;
}

std::optional<std::string> TomlDocument::string(const TomlPath& table, std::string_view key) const {
  auto v = raw(table, key);
  if (!v || v->empty() || ((*v)[0] != '"' && (*v)[0] != '\'')) return std::nullopt;
  std::size_t i = 0;
  return key_part(*v, i);
}

std::vector<std::string> TomlDocument::children(const TomlPath& table) const {
  std::vector<std::string> out;
  auto add = [&](const std::string& name) {
    if (std::ranges::find(out, name) == out.end()) out.push_back(name);
  };
  for (const auto& l : lines_) {
    if (l.type == Line::Type::header && l.path.size() > table.size() && starts_with(l.path, table))
      add(l.path[table.size()]);
    if (l.type == Line::Type::pair && l.path.size() > table.size() + 1 &&
        starts_with(l.path, table))
      add(l.path[table.size()]);
    if (l.type == Line::Type::pair && l.path.size() == table.size() + 1 &&
        starts_with(l.path, table) &&
        std::string_view(l.text).substr(l.value_begin).starts_with("{"))
      add(l.path.back());
  }
  return out;
}

std::size_t TomlDocument::section_end(const TomlPath& table) const {
  std::optional<std::size_t> after;
  bool inside = table.empty();
  for (std::size_t n = 0; n < lines_.size(); ++n) {
    const auto& l = lines_[n];
    if (l.type == Line::Type::header || l.type == Line::Type::array_header)
      inside = l.path == table;
    if (inside && l.type != Line::Type::blank) after = n + 1;
    if (inside && l.type == Line::Type::header && l.path == table) after = n + 1;
  }
  return after ? *after : lines_.size() + 1;  // past the end: no section yet
}

std::string TomlDocument::quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

std::string TomlDocument::header(const TomlPath& path) {
  std::string out = "[";
  for (std::size_t i = 0; i < path.size(); ++i) {
    const bool bare = !path[i].empty() && std::ranges::all_of(path[i], bare_char);
    out += (i ? "." : "") + (bare ? path[i] : quote(path[i]));
  }
  return out + "]";
}

void TomlDocument::set(const TomlPath& table, std::string_view key, std::string_view value) {
  TomlPath full = table;
  full.emplace_back(key);
  for (auto& l : lines_) {
    if (l.type == Line::Type::pair && l.path == full) {
      l.text.replace(l.value_begin, l.value_end - l.value_begin, value);
      l.value_end = l.value_begin + value.size();
      joined_.clear();
      return;
    }
  }
  TomlPath key_path{std::string(key)};
  const std::string key_text = header(key_path).substr(1, header(key_path).size() - 2);
  Line line;
  line.type = Line::Type::pair;
  line.path = full;
  line.text = key_text + " = ";
  line.value_begin = line.text.size();
  line.text += value;
  line.value_end = line.text.size();
  line.text += "\n";
  std::size_t at = section_end(table);
  if (at > lines_.size()) {
    // A new section at the end; its implicit parents print no header.
    if (!lines_.empty() && !lines_.back().text.ends_with("\n")) lines_.back().text += "\n";
    Line head;
    head.type = Line::Type::header;
    head.path = table;
    head.text = (lines_.empty() ? "" : "\n") + header(table) + "\n";
    lines_.push_back(std::move(head));
    lines_.push_back(std::move(line));
  } else {
    if (at > 0 && !lines_[at - 1].text.ends_with("\n")) lines_[at - 1].text += "\n";
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  }
  joined_.clear();
}

void TomlDocument::remove(const TomlPath& path) {
  std::vector<Line> kept;
  bool dropping = false;
  for (auto& l : lines_) {
    if (l.type == Line::Type::header || l.type == Line::Type::array_header)
      dropping = starts_with(l.path, path);
    const bool inline_def = l.type == Line::Type::pair && starts_with(l.path, path);
    if (!dropping && !inline_def) kept.push_back(std::move(l));
  }
  lines_ = std::move(kept);
  joined_.clear();
}

const std::string& TomlDocument::text() const {
  if (joined_.empty())
    for (const auto& l : lines_) joined_ += l.text;
  return joined_;
}

}  // namespace tarv::providers
