#include "tarv/providers/json_edit.hpp"

#include "tarv/json/parse.hpp"
#include "tarv/json/write.hpp"

namespace tarv::providers {

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view t, std::size_t i) {
  while (i < t.size() && space(t[i])) ++i;
  return i;
}

// One past the string literal starting at `i` (a quote).
std::size_t skip_string(std::string_view t, std::size_t i) {
  for (++i; i < t.size(); ++i) {
    if (t[i] == '\\')
      ++i;
    else if (t[i] == '"')
      return i + 1;
  }
  return t.size();
}

// One past the (already validated) JSON value starting at `i`.
std::size_t skip_value(std::string_view t, std::size_t i) {
  if (t[i] == '"') return skip_string(t, i);
  if (t[i] == '{' || t[i] == '[') {
    int depth = 0;
    for (; i < t.size(); ++i) {
      const char c = t[i];
      if (c == '"') {
        i = skip_string(t, i) - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return t.size();
  }
  while (i < t.size() && !space(t[i]) && t[i] != ',' && t[i] != '}' && t[i] != ']') ++i;
  return i;
}

std::string decode_key(std::string_view literal) {
  auto v = json::parse(literal);
  return v && v->is_string() ? v->as_string() : std::string(literal);
}

}  // namespace

Result<RawObject> RawObject::parse(std::string text) {
  auto v = json::parse(text);
  if (!v || !v->is_object()) return fail("agent_config_invalid");
  RawObject o;
  o.text_ = std::move(text);
  o.rescan();
  return o;
}

RawObject RawObject::empty() { return *parse("{}"); }

void RawObject::rescan() {
  const std::string_view t = text_;
  members_.clear();
  open_ = skip_space(t, 0);
  std::size_t i = skip_space(t, open_ + 1);
  while (i < t.size() && t[i] == '"') {
    Member m;
    m.begin = i;
    const std::size_t key_end = skip_string(t, i);
    m.key = decode_key(t.substr(i, key_end - i));
    i = skip_space(t, key_end) + 1;  // past ':'
    m.value_begin = skip_space(t, i);
    m.value_end = skip_value(t, m.value_begin);
    members_.push_back(std::move(m));
    i = skip_space(t, members_.back().value_end);
    if (i < t.size() && t[i] == ',') i = skip_space(t, i + 1);
  }
  close_ = i;
}

std::optional<std::string_view> RawObject::get(std::string_view key) const {
  // A repeated key reads as its last value, as parsers take it.
  for (auto it = members_.rbegin(); it != members_.rend(); ++it)
    if (it->key == key)
      return std::string_view(text_).substr(it->value_begin, it->value_end - it->value_begin);
  return std::nullopt;
}

std::vector<std::string> RawObject::keys() const {
  std::vector<std::string> out;
  for (const auto& m : members_) out.push_back(m.key);
  return out;
}

std::string RawObject::member_indent(std::size_t at) const {
  const auto line = text_.rfind('\n', at == 0 ? 0 : at - 1);
  if (line == std::string::npos) return {};
  std::string indent;
  for (std::size_t i = line + 1; i < at && (text_[i] == ' ' || text_[i] == '\t'); ++i)
    indent += text_[i];
  return indent;
}

void RawObject::set(std::string_view key, std::string_view value) { put(key, value, true); }

void RawObject::set_raw(std::string_view key, std::string_view value) { put(key, value, false); }

void RawObject::put(std::string_view key, std::string_view value, bool lay_out) {
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (it->key != key) continue;
    const std::size_t level = member_indent(it->begin).size() / 2;
    const bool multiline = lay_out && text_.find('\n') != std::string::npos;
    const std::string laid = multiline ? pretty(value, level, false) : std::string(value);
    text_.replace(it->value_begin, it->value_end - it->value_begin, laid);
    rescan();
    return;
  }
  std::string quoted;
  json::append_quoted(quoted, key);
  const bool multiline = text_.find('\n') != std::string::npos;
  if (members_.empty()) {
    const std::string laid = lay_out ? pretty(value, 1, false) : std::string(value);
    std::string body = multiline ? "{\n  " + quoted + ": " + laid + "\n}"
                                 : "{" + quoted + ":" + std::string(value) + "}";
    text_.replace(open_, close_ + 1 - open_, body);
  } else {
    const Member& last = members_.back();
    const std::string indent = member_indent(last.begin);
    const std::string sep = multiline ? ",\n" + indent : ",";
    const std::string laid =
        multiline && lay_out ? pretty(value, indent.size() / 2, false) : std::string(value);
    text_.insert(last.value_end, sep + quoted + (multiline ? ": " : ":") + laid);
  }
  rescan();
}

void RawObject::erase(std::string_view key) {
  for (std::size_t n = 0; n < members_.size(); ++n) {
    if (members_[n].key != key) continue;
    std::size_t from, to;
    if (n + 1 < members_.size()) {
      from = members_[n].begin;
      to = members_[n + 1].begin;  // this member, its comma and the space before the next
    } else if (n > 0) {
      from = members_[n - 1].value_end;  // the comma before it
      to = members_[n].value_end;
    } else {
      from = open_ + 1;
      to = close_;
    }
    text_.erase(from, to - from);
    rescan();
    return erase(key);  // a repeated key goes as a whole
  }
}

Result<std::vector<std::string>> raw_elements(std::string_view text) {
  auto v = json::parse(text);
  if (!v || !v->is_array()) return fail("agent_config_invalid");
  std::vector<std::string> out;
  std::size_t i = skip_space(text, skip_space(text, 0) + 1);
  while (i < text.size() && text[i] != ']') {
    const std::size_t end = skip_value(text, i);
    out.emplace_back(text.substr(i, end - i));
    i = skip_space(text, end);
    if (i < text.size() && text[i] == ',') i = skip_space(text, i + 1);
  }
  return out;
}

std::string pretty(std::string_view s, std::size_t indent, bool final_newline) {
  std::string out;
  auto newline = [&] {
    out += '\n';
    out.append(indent * 2, ' ');
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      const std::size_t end = skip_string(s, i);
      out.append(s.substr(i, end - i));
      i = end - 1;
    } else if (space(c)) {
      continue;
    } else if (c == '{' || c == '[') {
      const std::size_t next = skip_space(s, i + 1);
      if (next < s.size() && s[next] == (c == '{' ? '}' : ']')) {
        out += c;
        out += s[next];
        i = next;
      } else {
        out += c;
        ++indent;
        newline();
      }
    } else if (c == '}' || c == ']') {
      if (indent > 0) --indent;
      newline();
      out += c;
    } else if (c == ',') {
      out += ',';
      newline();
    } else if (c == ':') {
      out += ": ";
    } else {
      out += c;
    }
  }
  if (final_newline) out += '\n';
  return out;
}

}  // namespace tarv::providers
